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
        pollfd socket{PQsocket(connection_), short(flushing ? POLLIN | POLLOUT : POLLIN), 0};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1);
        poll(&socket, 1, int(std::min(left, kTick).count()));
    }
    // The connection failed: libpq's error result tells how.
    while (PGresult* next = PQgetResult(connection_))
        keep(kept, next);
    return kept;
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
    exec(sql, params);
}

}  // namespace engine
