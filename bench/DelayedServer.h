#pragma once

#include <QString>
#include <memory>

namespace bench {

// A server alias reached through a TCP proxy on loopback that holds every chunk back by half
// `addedRoundTripMs` each way, as a slower network would, and counts the round trips it sees
// (a burst of the client's bytes and the server's answer).
class DelayedServer {
public:
    // `location`: a server alias location; throws std::runtime_error when no proxy can start.
    DelayedServer(const QString& location, double addedRoundTripMs);
    ~DelayedServer();
    DelayedServer(const DelayedServer&) = delete;
    DelayedServer& operator=(const DelayedServer&) = delete;

    // The same location through the proxy.
    const QString& location() const { return location_; }
    long roundTrips() const;

private:
    struct Proxy;
    std::unique_ptr<Proxy> proxy_;
    QString location_;
};

}  // namespace bench
