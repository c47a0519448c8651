/*
 * Commits transactions so that a connection lost during COMMIT still leads to a definite answer
 * where the server can give one. commitKnowingFate() sends COMMIT by itself, while
 * commitWithStatement() sends it along with a transaction's only statement. When either loses the
 * connection, askCommitFate() opens a second one and asks the server about the transaction's id.
 * The caller then gets a normal return or an error saying what is known of the change. Errors that
 * leave the connection alive are passed on without that question.
 */
#include "PgCommitFate.h"

#include "PgConnection.h"
#include "PgError.h"

#include <QElapsedTimer>
#include <QThread>

namespace engine {

namespace {

// One hook for the whole process, used by both ways of committing.
PgCommitSentHook& commitSentHook()
{
    static PgCommitSentHook hook;
    return hook;
}

// How long a transaction still in progress is waited for, and when its process is ended.
constexpr int kAskEveryMs = 50;
// Has to be a multiple of kAskEveryMs and no more than kGiveUpAfterMs: the loop compares for
// equality, and would otherwise never end the process.
constexpr int kEndProcessAfterMs = 1000;
// Counts only the pauses between questions, not the time the questions take: 0 to 5000 in steps of
// 50 makes at most 101 of them.
constexpr int kGiveUpAfterMs = 5000;
// How long, and how often, a question that could not be asked is tried again.
constexpr int kTryAgainForMs = 3000;
constexpr int kTryAgainAfterMs = 100;

// The 32-bit transaction id pg_stat_activity shows, from the 64-bit one.
QString shortXid(const QString& xid)
{
    // Drops the upper half, which counts how often the 32-bit ids have wrapped round: 4294967301
    // becomes 5.
    return QString::number(xid.toULongLong() & 0xFFFFFFFFull);
}

// Callers deal with Saved first; passed here, it would be reported as not known. NotSaved keeps
// the kind of the original error, and the rest becomes SaveUnknown.
[[noreturn]] void throwLostChange(const PgError& lost, PgCommitFate fate)
{
    const QString& reason = lost.lostReason();
    QString text;
    if (fate == PgCommitFate::NotSaved) {
        text = QStringLiteral("The connection to the database server was lost; the change was not saved");
        if (!reason.isEmpty())
            text += QStringLiteral(": ") + reason;
    } else {
        text = QStringLiteral("The connection to the database server was lost");
        if (!reason.isEmpty())
            text += QStringLiteral(" (%1)").arg(reason);
        text += QStringLiteral("; whether the change was saved is not known: check before you enter it again");
    }
    throw PgError(fate == PgCommitFate::NotSaved ? lost.kind() : EngineError::Kind::SaveUnknown, text,
                  lost.sqlState(), true);
}

}  // namespace

void setCommitSentHookForTests(PgCommitSentHook hook)
{
    commitSentHook() = std::move(hook);
}

PgCommitFate askCommitFate(const PgConnectionTarget& target, const QString& xid, int serverProcessId,
                           int timeoutSeconds, const QString& serverStarted)
{
    if (xid.isEmpty())
        return PgCommitFate::Unknown;
    // The network that lost the commit may fail the question too, and a server restarting
    // refuses connections for a moment: a failed try is made again for a few seconds.
    QElapsedTimer asking;
    // Started once for all tries, so the limit covers them together.
    asking.start();
    for (;;) {
        try {
            const std::unique_ptr<PgConnection> other = PgConnection::open(target.uri(), timeoutSeconds);
            PgParams asked;
            asked.addText(xid);
            for (int waited = 0; waited <= kGiveUpAfterMs; waited += kAskEveryMs) {
                // The status and the server's start time come in one answer, so both are from the
                // same server run.
                const PgResult status = other->exec(
                    QStringLiteral("SELECT pg_xact_status($1::text::xid8), "
                                   "extract(epoch FROM pg_postmaster_start_time())::text"),
                    asked);
                if (status.isNull(0, 0))
                    return PgCommitFate::Unknown;  // too old for the server to remember
                const QString said = status.text(0, 0);
                // Compared as text, so serverStarted must have been written by the same SQL
                // expression. When it is empty, a "committed" is taken as it stands.
                const bool sameServer = serverStarted.isEmpty() || status.text(0, 1) == serverStarted;
                if (said == QLatin1String("committed"))
                    return sameServer ? PgCommitFate::Saved : PgCommitFate::Unknown;
                if (said == QLatin1String("aborted"))
                    return PgCommitFate::NotSaved;
                if (waited == kEndProcessAfterMs) {
                    PgParams process;
                    process.addInt32(serverProcessId);
                    process.addText(shortXid(xid));
                    // Both the process id and the transaction must match, so a process that has
                    // moved on to other work is left alone. The call waits up to five seconds for
                    // the process to end, and the next question shows the outcome. If the role may
                    // not end it, the error leads to Unknown.
                    other->exec(QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                                               "WHERE pid = $1 AND backend_xid = $2::text::xid"),
                                process);
                }
                QThread::msleep(kAskEveryMs);
            }
            return PgCommitFate::Unknown;  // still in progress
        } catch (const PgError& error) {
            // the server cannot be asked (for now), or cannot tell
            const bool noConnection = error.isConnectionLost() || error.sqlState().startsWith("08") ||
                                      error.sqlState().startsWith("57P");
            // Other errors would come back the same, so they end the asking. The pause is counted
            // in: a failure at 2900 ms is tried again, one at 2901 ms is not.
            if (!noConnection || asking.elapsed() + kTryAgainAfterMs > kTryAgainForMs)
                return PgCommitFate::Unknown;
        } catch (const EngineError&) {
            return PgCommitFate::Unknown;
        }
        QThread::msleep(kTryAgainAfterMs);
    }
}

PgResult PgConnection::execCommit(const std::function<void(PGconn*)>& sent)
{
    // Does not go through reconnecting() as exec() does: on a new connection COMMIT would find no
    // transaction to commit.
    return checked(call([&sent](PGconn* handle) {
        const int queued = PQsendQuery(handle, "COMMIT");
        // Called only when COMMIT was queued; a failed send is left to call() through the returned
        // value.
        if (queued == 1 && sent)
            sent(handle);
        return queued;
    }));
}

namespace {

void requireCommitted(const PgResult& result)
{
    // PostgreSQL answers COMMIT in a failed transaction with success and the tag ROLLBACK, so the
    // result's status alone would pass for a commit.
    if (qstrcmp(PQcmdStatus(result.handle()), "COMMIT") != 0)
        throw PgError(QStringLiteral("The transaction was rolled back after an earlier error"), "25P02");
}

}  // namespace

PgResult commitWithStatement(PgConnection& connection, const std::function<PgResult()>& statement)
{
    // With BEGIN already done there is nothing to combine. If the statement throws, COMMIT is not
    // sent.
    if (connection.transactionStarted()) {
        PgResult result = statement();
        commitKnowingFate(connection, connection.transactionXid(), connection.transactionServerStarted());
        return result;
    }
    const int serverProcess = connection.serverProcessId();
    // Stays set on the connection until takeCommitAnswer() clears it, so each way out below calls
    // that; otherwise a later statement could be committed by surprise.
    connection.commitWithNextStatement(commitSentHook());
    PgResult result;
    try {
        result = statement();
    } catch (const PgError& error) {
        const PgConnection::CommitAnswer commit = connection.takeCommitAnswer();
        // If COMMIT was never sent, nothing can have been saved, and the original error says
        // enough.
        if (!error.isConnectionLost() || !commit.sent)
            throw;
        const PgCommitFate fate = askCommitFate(connection.target(), connection.transactionXid(), serverProcess,
                                                connection.timeoutSeconds(), connection.transactionServerStarted());
        // Saved turns into Unknown because the statement's result was lost with the connection.
        throwLostChange(error, fate == PgCommitFate::Saved ? PgCommitFate::Unknown : fate);
    } catch (...) {
        connection.takeCommitAnswer();
        throw;
    }
    PgConnection::CommitAnswer commit = connection.takeCommitAnswer();
    try {
        // Errors that arise only at commit, such as a deferred constraint, come out here after the
        // statement itself succeeded.
        requireCommitted(connection.throwIfFailed(std::move(commit.answer)));
    } catch (const PgError& error) {
        if (!error.isConnectionLost())
            throw;
        const PgCommitFate fate = askCommitFate(connection.target(), connection.transactionXid(), serverProcess,
                                                connection.timeoutSeconds(), connection.transactionServerStarted());
        // Here the statement's result has already arrived, so a saved change can return it as if
        // nothing had happened.
        if (fate != PgCommitFate::Saved)
            throwLostChange(error, fate);
    }
    return result;
}

void commitKnowingFate(PgConnection& connection, const QString& xid, const QString& serverStarted)
{
    // Taken before: a connection closed at its deadline no longer knows its server process.
    const int serverProcess = connection.serverProcessId();
    try {
        const PgCommitSentHook hook = commitSentHook();  // a copy: the hook may replace itself
        requireCommitted(connection.execCommit(hook));
    } catch (const PgError& error) {
        // The server has answered, so the outcome is known and there is nothing to ask.
        if (!error.isConnectionLost())
            throw;
        const PgCommitFate fate =
            askCommitFate(connection.target(), xid, serverProcess, connection.timeoutSeconds(), serverStarted);
        // Saved returns normally although the connection is gone; the caller's next use of it has
        // to cope with that.
        if (fate != PgCommitFate::Saved)
            throwLostChange(error, fate);
    }
}

}  // namespace engine
