// Connecting without blocking: PQconnectStartParams, then PQconnectPoll as the socket is
// ready, within the calls' deadline and with their wait shown.
#include "PgConnection.h"
#include "PgError.h"
#include "PgRoundTrips.h"
#include "PgShownWait.h"

#include <algorithm>
#include <poll.h>
#include <utility>
#include <vector>

namespace engine {

namespace {

using namespace pgwait;

// The hosts a connection string names, in libpq's order: its comma-separated host, hostaddr
// and port lists (a list of one applies to every host).
class HostLists {
public:
    explicit HostLists(const char* uri)
    {
        PQconninfoOption* options = PQconninfoParse(uri, nullptr);
        for (PQconninfoOption* o = options; o && o->keyword; ++o) {
            const QString value = QString::fromUtf8(o->val ? o->val : "");
            if (qstrcmp(o->keyword, "host") == 0)
                host_ = value.split(u',');
            else if (qstrcmp(o->keyword, "hostaddr") == 0)
                hostaddr_ = value.split(u',');
            else if (qstrcmp(o->keyword, "port") == 0)
                port_ = value.split(u',');
        }
        PQconninfoFree(options);
        count_ = int(std::max({host_.size(), hostaddr_.size(), qsizetype(1)}));
    }
    int count() const { return count_; }
    // The place in the lists of the host libpq is trying (-1 when not told).
    int indexOf(PGconn* connection) const
    {
        const QString host = QString::fromUtf8(PQhost(connection) ? PQhost(connection) : "");
        const QString port = QString::fromUtf8(PQport(connection) ? PQport(connection) : "");
        for (int i = 0; i < count_; ++i) {
            if ((at(host_, i) == host || at(hostaddr_, i) == host) && (port_.size() < 2 || at(port_, i) == port))
                return i;
        }
        return -1;
    }
    // libpq's keywords and values that leave out the hosts before `from`.
    std::vector<std::pair<QByteArray, QByteArray>> from(int first) const
    {
        std::vector<std::pair<QByteArray, QByteArray>> entries;
        for (const auto& [keyword, list] : {std::pair{"host", &host_}, {"hostaddr", &hostaddr_}, {"port", &port_}}) {
            if (list->size() > 1)
                entries.emplace_back(keyword, list->mid(first).join(u',').toUtf8());
        }
        return entries;
    }

private:
    static QString at(const QStringList& list, int i) { return list.size() == 1 ? list[0] : list.value(i); }

    QStringList host_, hostaddr_, port_;
    int count_ = 1;
};

}  // namespace

PGconn* PgConnection::connectWithin(const char* const* keywords, const char* const* values,
                                    const PgConnectionTarget& target, int timeoutMs)
{
    // Several hosts share the deadline: one that never answers (a machine switched off) is
    // left for the next after its share, at most 10 s, as libpq's connect_timeout would.
    const char* uri = "";
    std::vector<const char*> allKeywords, allValues;
    for (int i = 0; keywords[i]; ++i) {
        allKeywords.push_back(keywords[i]);
        allValues.push_back(values[i]);
        if (qstrcmp(keywords[i], "dbname") == 0)
            uri = values[i];
    }
    const HostLists hosts(uri);
    const milliseconds perHost = std::min(milliseconds(10000), milliseconds(timeoutMs / hosts.count()));
    std::vector<std::pair<QByteArray, QByteArray>> skipping;
    const auto start = [&](int firstHost) {
        skipping = hosts.from(firstHost);
        std::vector<const char*> k = allKeywords, v = allValues;
        for (const auto& [keyword, value] : skipping) {
            k.push_back(keyword.constData());
            v.push_back(value.constData());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        PGconn* started = PQconnectStartParams(k.data(), v.data(), 1);
        pgRoundTrips().connections.fetch_add(1, std::memory_order_relaxed);
        if (!started)
            throw PgError(QStringLiteral("Out of memory connecting to the database server"), "53200");
        return started;
    };
    PGconn* connection = start(0);
    int hostIndex = 0;  // in the lists of the connection string
    int firstHost = 0;  // the first host the connection was started with
    Clock::time_point hostStarted = Clock::now();
    const auto giveUp = [&](EngineError::Kind kind, const QString& why) {
        PQfinish(connection);
        throw PgError(kind, QStringLiteral("Cannot connect to the database server %1: %2").arg(target.text(), why),
                      "08001");
    };
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + milliseconds(timeoutMs);
    ShownWait shown(target.text());
    // libpq asks to be polled first as if it had asked to write.
    PostgresPollingStatusType polled = PQstatus(connection) == CONNECTION_BAD ? PGRES_POLLING_FAILED
                                                                              : PGRES_POLLING_WRITING;
    while (polled != PGRES_POLLING_OK && polled != PGRES_POLLING_FAILED) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            giveUp(EngineError::Kind::ServerUnreachable, QStringLiteral("it did not answer within %1 s").arg(timeoutMs / 1000));
        if (now - started >= kShownAfter && shown.cancelled())
            giveUp(EngineError::Kind::ServerCallCancelled, QStringLiteral("connecting was cancelled by the user"));
        if (hosts.count() > 1) {
            const int trying = hosts.indexOf(connection);
            if (trying >= firstHost && trying != hostIndex) {
                hostIndex = trying;  // libpq went on by itself
                hostStarted = now;
            }
            if (now - hostStarted >= perHost && hostIndex + 1 < hosts.count()) {
                PQfinish(connection);
                firstHost = ++hostIndex;
                connection = start(firstHost);
                hostStarted = now;
                polled = PQstatus(connection) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
                continue;
            }
        }
        // The socket may change from one poll to the next (another address, another host).
        pollfd socket{PQsocket(connection), short(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1);
        if (socket.fd < 0 || poll(&socket, 1, int(std::min(left, kTick).count())) > 0)
            polled = PQconnectPoll(connection);
    }
    return connection;
}

}  // namespace engine
