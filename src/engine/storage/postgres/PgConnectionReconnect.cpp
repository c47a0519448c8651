#include "PgConnection.h"

#include "PgError.h"
#include "PgTableLock.h"
#include "PgTransaction.h"
#include "engine/dataset/RowCache.h"

#include <poll.h>

// Replacing a lost connection with a new one to the same target, at the statement that finds
// it lost: a server restarted, a backend terminated, a standby promoted in place of its
// primary (a multi-host URI with target_session_attrs=read-write finds the new primary).

namespace engine {

namespace {

// Only what cannot have changed anything is sent a second time: the program's writes all run
// inside transactions, and outside one it sends reads, the table locks' tries and BEGIN.
bool changesNothing(const QString& sql)
{
    const QString start = sql.trimmed().left(7).toUpper();
    return start.startsWith(QLatin1String("SELECT ")) || start == QLatin1String("BEGIN") ||
           sql == QLatin1String(PgTransaction::kBegin);  // a transaction's start with its id
}

}  // namespace

// Whether the server ended the connection already: what it sent before closing (a restart's or
// a termination's notice, the closing itself) is read without waiting, so a connection found
// closed is replaced before a write is sent on it rather than after.
bool PgConnection::foundClosed()
{
    for (int reads = 0; !isLost() && reads < 4; ++reads) {
        pollfd socket{PQsocket(connection_), POLLIN, 0};
        if (socket.fd < 0 || ::poll(&socket, 1, 0) <= 0)
            break;  // nothing sent: open as far as can be told without a round trip
        if (PQconsumeInput(connection_) == 0)
            break;
    }
    return isLost();
}

// A connection its deadline closed is replaced at the next user action, not in the one that
// waited for it: the calls after in that action say why at once rather than wait again.
bool PgConnection::mayReconnect() const
{
    const bool closedInThisAction = !connection_ && droppedInAction_ == RowCache::userAction();
    // A transaction whose BEGIN has not reached the server yet has nothing there to lose.
    const int started = openTransactions_ - (beginPending_ ? 1 : 0);
    return started == 0 && withoutReconnecting_ == 0 && !uri_.isEmpty() && !closedInThisAction;
}

PgResult PgConnection::reconnecting(const QString& sql, const std::function<PgResult()>& send)
{
    // A statement that starts its transaction (the pending BEGIN pipelined before it) commits
    // nothing: lost on the way, it is sent again on a new connection, a write too.
    // Never one with COMMIT in its round trip.
    const bool resendable = !commitNext_ && (startsTransaction() || changesNothing(sql));
    if (!mayReconnect())
        return send();
    if (foundClosed()) {
        reconnect();
        return send();
    }
    try {
        return send();
    } catch (const PgError& error) {
        // A call its deadline (or the user) cut off is not sent again: it would wait as long.
        const bool cutOff = error.kind() == EngineError::Kind::ServerTimeout ||
                            error.kind() == EngineError::Kind::ServerCallCancelled;
        if (!error.isConnectionLost() || cutOff || !resendable || !mayReconnect())
            throw;
    }
    reconnect();
    return send();
}

void PgConnection::reconnect()
{
    // A server that could not be reached is tried again at the next user action, not at each
    // statement of this one: each try may wait out the deadline.
    if (reconnectFailedInAction_ == RowCache::userAction())
        throw PgError(EngineError::Kind::ConnectionLost, reconnectFailure_, "08006", true);
    std::unique_ptr<PgConnection> fresh;
    try {
        fresh = open(uri_, timeoutSeconds());
        ++fresh->withoutReconnecting_;
        if (sessionSetup_)
            sessionSetup_(*fresh);
        --fresh->withoutReconnecting_;
    } catch (const PgError& error) {
        reconnectFailure_ =
            QStringLiteral("The connection to the database server was lost, and a new one cannot be made: %1")
                .arg(error.message());
        reconnectFailedInAction_ = RowCache::userAction();
        throw PgError(EngineError::Kind::ConnectionLost, reconnectFailure_, "08006", true);
    }
    reconnectFailedInAction_.reset();
    // The lost connection goes with `fresh`; this object keeps its identity, its locks' list
    // and its owner's set-up.
    std::swap(connection_, fresh->connection_);
    std::swap(target_, fresh->target_);
    std::swap(prepared_, fresh->prepared_);
    droppedReason_.clear();
    heldLocks_.clear();
    ++withoutReconnecting_;
    try {
        for (PgTableLock* lock : tableLocks_)
            lock->takeAgain();
    } catch (...) {
        --withoutReconnecting_;
        throw;
    }
    --withoutReconnecting_;
}

}  // namespace engine
