/*
 * Starts a delaying proxy in front of the server a location names and rewrites the location's host
 * and port, so that clients given location() connect through it.
 */
#include "DelayedServer.h"

#include "FaultProxy.h"

#include <QUrl>
#include <chrono>
#include <stdexcept>

namespace bench {

struct DelayedServer::Proxy {
    explicit Proxy(const testsupport::FaultProxy::Options& options) : proxy(options) {}
    testsupport::FaultProxy proxy;
};

DelayedServer::DelayedServer(const QString& location, double addedRoundTripMs)
{
    QUrl url(location);
    if (!url.isValid() || url.host().isEmpty())
        throw std::runtime_error("a server location with a host is needed behind the proxy");
    testsupport::FaultProxy::Options options;  // passes everything, only delayed
    options.targetHost = url.host().toStdString();
    options.targetPort = url.port(5432);
    // Halved and turned into microseconds: 10 ms of added round trip become 5,000 µs in each
    // direction.
    options.fixedDelay = std::chrono::microseconds(qRound64(addedRoundTripMs * 500));  // half each way
    proxy_ = std::make_unique<Proxy>(options);
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(proxy_->proxy.port());
    location_ = url.toString();
}

// Defined here because unique_ptr needs the complete Proxy to delete it.
DelayedServer::~DelayedServer() = default;

long DelayedServer::roundTrips() const { return proxy_->proxy.roundTrips(); }

}  // namespace bench
