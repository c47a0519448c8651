// The wait of PgConnection's calls: non-blocking sends, the socket polled until the answer,
// the deadline or the user's giving up.
#include "PgConnection.h"
#include "PgError.h"
#include "PgRoundTrips.h"
#include "PgShownWait.h"
#include "engine/dataset/RowCache.h"

#include <chrono>
#include <poll.h>
#include <thread>
#include <utility>

namespace engine {

namespace {

using namespace pgwait;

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
    std::vector<PgResult> results = callAll({send});
    return results.front().release();
}

std::vector<PgResult> PgConnection::callAll(const std::vector<std::function<int(PGconn*)>>& sends)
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
    std::vector<PGresult*> kept(sends.size(), nullptr);
    struct Freed {
        std::vector<PGresult*>& results;
        ~Freed()
        {
            for (PGresult* result : results)
                PQclear(result);
        }
    } freed{kept};
    const auto handedOver = [&kept] {
        std::vector<PgResult> results;
        for (PGresult*& result : kept)
            results.emplace_back(std::exchange(result, nullptr));
        return results;
    };
    // More than one command go in one round trip, in libpq's pipeline mode; the commands after
    // a failed one are skipped by the server until the closing sync.
    const bool pipelined = sends.size() > 1;
    if (pipelined && !PQenterPipelineMode(connection_))
        return handedOver();
    for (const auto& send : sends) {
        if (!send(connection_)) {
            if (!pipelined)
                return handedOver();
            dropHalfSent();
        }
    }
    if (pipelined && !PQpipelineSync(connection_))
        dropHalfSent();
    pgRoundTrips().calls.fetch_add(1, std::memory_order_relaxed);
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + milliseconds(timeoutMs_);
    // A wait for a lock is asked about shortly before the server gives it up.
    blockers_.clear();
    bool blockersAsked = lockTimeoutMs_ <= 0;
    const Clock::time_point askBlockersAt =
        started + milliseconds(lockTimeoutMs_ - std::min(300, lockTimeoutMs_ / 2));
    ShownWait shown(target_.text());
    std::size_t command = 0;  // whose results come now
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
            if (!pipelined) {
                if (!next)
                    return handedOver();
                keep(kept.front(), next);
                continue;
            }
            if (!next) {
                ++command;  // one command's results end with a null
                if (commandsDone_)
                    commandsDone_(connection_, command);
                continue;
            }
            if (PQresultStatus(next) == PGRES_PIPELINE_SYNC) {
                PQclear(next);
                leavePipeline();
                return handedOver();
            }
            keep(kept[std::min(command, kept.size() - 1)], next);
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            drop(EngineError::Kind::ServerTimeout,
                 QStringLiteral("The database server %1 did not answer within %2 s: the call was cancelled and the "
                                "connection closed")
                     .arg(target_.text())
                     .arg(timeoutMs_ / 1000));
        }
        if (now - started >= kShownAfter && shown.cancelled()) {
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
        keep(kept[std::min(command, kept.size() - 1)], next);
    return handedOver();
}

// A pipeline's commands only partly handed to libpq leave the connection in no state to go on
// with: closed, as a lost one.
void PgConnection::dropHalfSent()
{
    drop(EngineError::Kind::ConnectionLost,
         QStringLiteral("The commands could not be sent to the database server %1: %2")
             .arg(target_.text(), PgError::firstLine(PQerrorMessage(connection_))));
}

void PgConnection::leavePipeline()
{
    while (!PQexitPipelineMode(connection_)) {
        PGresult* left = PQgetResult(connection_);
        if (!left && !PQexitPipelineMode(connection_))
            dropHalfSent();
        PQclear(left);
    }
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
