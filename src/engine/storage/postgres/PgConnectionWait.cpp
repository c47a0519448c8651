// The wait of PgConnection's calls: non-blocking sends, the socket polled until the answer,
// the deadline or the user's giving up.
#include "PgConnection.h"
#include "PgError.h"
#include "engine/dataset/RowCache.h"
#include "engine/dataset/ServerWait.h"

#include <chrono>
#include <poll.h>
#include <thread>

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A call shows that it waits once it has waited this long, and then asks every tick whether
// the user gave up.
constexpr milliseconds kShownAfter{1000};
constexpr milliseconds kTick{50};

// Tells the watcher that the wait ended, whichever way the call leaves.
class ShownWait {
public:
    explicit ShownWait(QString location) : location_(std::move(location)) {}
    ~ShownWait()
    {
        if (shown_)
            shown_->serverWaitEnded();
    }
    ShownWait(const ShownWait&) = delete;
    ShownWait& operator=(const ShownWait&) = delete;

    // True when the user gave up.
    bool cancelled()
    {
        if (!shown_) {
            shown_ = serverWait();
            if (!shown_)
                return false;
            shown_->serverWaitBegan(location_);
        }
        return shown_->serverWaitCancelled();
    }

private:
    QString location_;
    ServerWait* shown_ = nullptr;
};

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

// The result PQexec would give: the last one, or the first that failed.
void keep(PGresult*& kept, PGresult* next)
{
    const auto failed = [](PGresult* r) {
        const ExecStatusType status = PQresultStatus(r);
        return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
    };
    if (kept && failed(kept)) {
        PQclear(next);
        return;
    }
    PQclear(kept);
    kept = next;
}

}  // namespace

PGresult* PgConnection::call(const std::function<int(PGconn*)>& send)
{
    // Closed by drop(): every later call says why, as the call that closed it did.
    if (!connection_)
        throw PgError(droppedKind_, droppedReason_, "08006", true);
    // A call from inside a wait (an event the watcher let through) cannot share the socket.
    if (calling_)
        throw EngineError(QStringLiteral("The database server %1 is still busy with another call").arg(target_.text()));
    calling_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{calling_};

    if (!send(connection_))
        return nullptr;
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + milliseconds(timeoutMs_);
    // A wait for a lock is asked about shortly before the server gives it up.
    blockers_.clear();
    bool blockersAsked = lockTimeoutMs_ <= 0;
    const Clock::time_point askBlockersAt =
        started + milliseconds(lockTimeoutMs_ - std::min(300, lockTimeoutMs_ / 2));
    ShownWait shown(target_.text());
    PGresult* kept = nullptr;
    bool flushing = true;
    for (;;) {
        if (flushing) {
            const int flushed = PQflush(connection_);
            flushing = flushed == 1;
            if (flushed < 0)
                break;
        }
        if (!PQconsumeInput(connection_))
            break;
        while (!PQisBusy(connection_)) {
            PGresult* next = PQgetResult(connection_);
            if (!next)
                return kept;
            keep(kept, next);
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            PQclear(kept);
            drop(EngineError::Kind::ServerTimeout,
                 QStringLiteral("The database server %1 did not answer within %2 s: the call was cancelled and the "
                                "connection closed")
                     .arg(target_.text())
                     .arg(timeoutMs_ / 1000));
        }
        if (now - started >= kShownAfter && shown.cancelled()) {
            PQclear(kept);
            drop(EngineError::Kind::ServerCallCancelled,
                 QStringLiteral("The call to the database server %1 was cancelled by the user: the connection was closed")
                     .arg(target_.text()));
        }
        if (!blockersAsked && now >= askBlockersAt) {
            blockersAsked = true;
            askBlockers();
            continue;  // the answer may have come meanwhile
        }
        pollfd socket{PQsocket(connection_), short(flushing ? POLLIN | POLLOUT : POLLIN), 0};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1);
        poll(&socket, 1, int(std::min(left, kTick).count()));
    }
    // The connection failed: libpq's error result tells how.
    while (PGresult* next = PQgetResult(connection_))
        keep(kept, next);
    return kept;
}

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

void PgConnection::drop(EngineError::Kind kind, const QString& reason)
{
    // The cancel request is a connection of its own to the server, which a dead network could
    // keep waiting for minutes: it goes on its own, and nobody waits for it.
    if (PGcancel* cancel = PQgetCancel(connection_)) {
        std::thread([cancel] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }).detach();
    }
    PQfinish(connection_);
    connection_ = nullptr;
    droppedReason_ = reason;
    droppedKind_ = kind;
    droppedInAction_ = RowCache::userAction();
    throw PgError(kind, reason, "57014", true);
}

void PgConnection::applySessionLimits()
{
    const auto option = [this](const char* name) {
        QString value;
        PQconninfoOption* options = PQconninfo(connection_);
        for (PQconninfoOption* o = options; o && o->keyword; ++o) {
            if (qstrcmp(o->keyword, name) == 0 && o->val)
                value = QString::fromUtf8(o->val);
        }
        PQconninfoFree(options);
        return value;
    };
    // A lock wait gives up before the deadline, with time left to say who holds the lock; a
    // shorter wait the alias asked for (libpq's options) stays.
    const int lockTimeout = timeoutMs_ - std::min(1000, timeoutMs_ / 4);
    PgParams params;
    params.addText(QString::number(lockTimeout) + QStringLiteral("ms"));
    QString sql = QStringLiteral(
        "SELECT pg_catalog.set_config('lock_timeout', CASE WHEN pg_catalog.current_setting('lock_timeout')::interval "
        "BETWEEN '1 microsecond'::interval AND $1::text::interval THEN pg_catalog.current_setting('lock_timeout') "
        "ELSE $1 END, false)");
    const bool keepalives = option("keepalives") != QLatin1String("0");
    int n = 1;
    for (const auto& [client, server] : {std::pair{"keepalives_idle", "tcp_keepalives_idle"},
                                         std::pair{"keepalives_interval", "tcp_keepalives_interval"},
                                         std::pair{"keepalives_count", "tcp_keepalives_count"},
                                         std::pair{"tcp_user_timeout", "tcp_user_timeout"}}) {
        const QString value = option(client);
        if (!keepalives || value.isEmpty())
            continue;
        params.addText(value);
        sql += QStringLiteral(", pg_catalog.set_config('%1', $%2, false)").arg(QLatin1String(server)).arg(++n);
    }
    lockTimeoutMs_ = lockTimeoutMsOf(exec(sql, params).text(0, 0));
}

}  // namespace engine
