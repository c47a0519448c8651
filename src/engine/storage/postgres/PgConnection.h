#pragma once

#include "PgConnectionTarget.h"
#include "PgParams.h"
#include "PgResult.h"
#include "PgStatement.h"
#include "engine/dataset/EngineError.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <libpq-fe.h>

namespace engine {

class PgTableLock;

// One connection to a PostgreSQL server, closed on destruction. Every failure throws PgError;
// a connection the server dropped or the network lost throws one whose isConnectionLost() is
// true. A connection found lost is replaced by a new one to the same target at the next
// statement outside a transaction (reconnect()); inside one it stays lost. It never shows, logs or stores a password:
// credentials come from libpq's own places (the URI, the password file ~/.pgpass or
// PGPASSFILE, the service file, or the server's peer, Kerberos or SCRAM rules), and error
// texts name the server without the URI's password. Client encoding is UTF-8. Not for use by
// two threads at once.
// Connecting has the calls' deadline and shows its wait as they do (a server that takes the
// connection and never answers is given up). Every call has a deadline: it is sent without blocking and waited for with the socket
// polled; past the deadline, or when the user gives up on it through the process's server
// wait watcher (ServerWait.h, asked once the call has waited about a second), it is cancelled,
// the connection closed (the server ends its transaction and frees its locks) and a PgError
// thrown that counts as a lost connection. Waits for another session's lock end a little
// before the deadline (the session's lock_timeout), so that they fail as an ordinary error
// and the connection stays. TCP keepalives are on, on both ends, unless the URI sets them, so
// that a dead peer is noticed within about a minute.
// Each call waited for, and each connection started, counts in the process's round trips
// (PgRoundTrips.h; read above the stores through engine::serverRoundTrips()).
class PgConnection {
public:
    enum class Format { Text = 0, Binary = 1 };

    // A libpq URI ("postgresql://user@host:port/database?options") or "key=value" string.
    // `timeoutSeconds`: the deadline of each call.
    static std::unique_ptr<PgConnection> open(const QString& uri, int timeoutSeconds = 30);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One or more statements without parameters (DDL, BEGIN...); the last one's result.
    PgResult exec(const QString& sql);
    // One statement with bound parameters, planned anew each time.
    PgResult exec(const QString& sql, const PgParams& params, Format results = Format::Text);
    // Prepares `statement` on first use on this connection, then executes it by name.
    PgResult execute(const PgStatement& statement, const PgParams& params, Format results = Format::Text);
    // Several prepared statements in one round trip, each prepared first where it is not yet;
    // each one's result unchecked (throwIfFailed tells), in order: after a failed one, the
    // others are not run (their results fail too). A lost connection throws.
    struct Execution {
        const PgStatement& statement;
        const PgParams& params;
        Format results = Format::Text;
    };
    std::vector<PgResult> executeAll(const std::vector<Execution>& executions);
    // The result as exec() returns it, or its failure thrown as exec() throws it.
    PgResult throwIfFailed(PgResult result) { return checked(result.release()); }
    // COMMIT as exec() sends it; `sent` (a test's, or null) runs once it has been handed to the
    // socket, before its answer is read. In PgCommitFate.cpp.
    PgResult execCommit(const std::function<void(PGconn*)>& sent);

    // The name as a quoted identifier ("lek_list.DB" keeps its case, dot and quotes).
    QString quoteIdentifier(const QString& name) const;

    bool isLost() const;
    // The server process serving this connection (for pg_terminate_backend and logs).
    int serverProcessId() const;
    // The server as error texts may name it.
    const PgConnectionTarget& target() const { return target_; }
    PGconn* handle() const { return connection_; }
    int timeoutSeconds() const { return timeoutMs_ / 1000; }
    // The server processes the last call waited for when it neared the session's lock_timeout
    // (pg_blocking_pids, asked on a second connection); empty when it did not wait that long
    // or they could not be read. In PgConnectionBlockers.cpp.
    const std::vector<int>& lockBlockers() const { return blockers_; }

    // --- Reconnecting (PgConnectionReconnect.cpp) ---
    // What every connection of its owner runs before the program's statements (its session's
    // search_path and role): run again on each new connection, before anything else.
    void setSessionSetup(std::function<void(PgConnection&)> setup) { sessionSetup_ = std::move(setup); }
    // Replaces this connection with a new one to the same target, in place (references to
    // this object stay good): the session set up again, statements prepared anew on first
    // use, the table locks taken again (a lock another holder took meanwhile is lost:
    // PgTableLock::isHeld). Throws a lost-connection PgError when no new connection can be
    // made; this one then stays lost, and the next statement tries again.
    void reconnect();
    // PgTransaction tells when one begins and ends: a connection lost inside a transaction
    // is never replaced under it, since the statements after would run outside it; and a
    // COMMIT cut off is never sent again (its fate is the committer's to find out).
    // BEGIN, with the transaction's id (pg_current_xact_id), is not sent at once: it goes in
    // the round trip of the transaction's first statement, pipelined before it (a statement
    // without parameters has it in a round trip of its own). Until that statement has reached
    // the server nothing of the transaction is there, so the connection may still be replaced
    // and the statement sent again on the new one, a write too.
    void transactionBegun()
    {
        ++openTransactions_;
        beginPending_ = true;
        transactionXid_.clear();
        transactionServerStarted_.clear();
    }
    void transactionEnded()
    {
        --openTransactions_;
        beginPending_ = false;
    }
    // The transaction's single statement with COMMIT pipelined after it (PgCommitFate.cpp's
    // commitWithStatement): the next call that runs a statement sends COMMIT in its round trip,
    // and its answer is kept for takeCommitAnswer(). A call that sends it is never sent again.
    // `answered` (a test's, or null) runs once the statement has answered, COMMIT sent.
    void commitWithNextStatement(std::function<void(PGconn*)> answered)
    {
        commitNext_ = true;
        commitHook_ = std::move(answered);
        commitAnswer_ = CommitAnswer();
    }
    struct CommitAnswer {
        bool sent = false;  // COMMIT was handed to libpq
        PgResult answer;    // null when none came
    };
    CommitAnswer takeCommitAnswer();
    // Whether BEGIN has reached the server yet.
    bool transactionStarted() const { return openTransactions_ > 0 && !beginPending_; }
    // The open transaction's id as text, once it has started (empty before, and on a server
    // that hands out none).
    const QString& transactionXid() const { return transactionXid_; }
    // When the server it began on had started (PgTransaction::kBegin), empty before.
    const QString& transactionServerStarted() const { return transactionServerStarted_; }
    // What BEGIN is followed by, in the same round trip: the transaction's id and the server's start.
    static constexpr const char* transactionFactsSql =
        "SELECT pg_current_xact_id()::text, extract(epoch FROM pg_postmaster_start_time())::text";

private:
    friend class PgTableLock;
    // The table locks this connection holds, by key: the server never lets a session's own
    // locks conflict, so PgTableLock makes them conflict here, as file locks do.
    struct HeldLocks {
        int shared = 0;
        bool exclusive = false;
    };

    struct Prepared {
        QString sql;
        std::vector<Oid> types;
    };

    PgConnection(PGconn* connection, PgConnectionTarget target, int timeoutSeconds)
        : connection_(connection), target_(std::move(target)), timeoutMs_(timeoutSeconds * 1000) {}
    PgResult checked(PGresult* result);

    // PgConnectionStart.cpp: connects without blocking (PQconnectStartParams, PQconnectPoll)
    // within `timeoutMs`, showing the wait as calls do; the connection as libpq left it, made
    // or failed. Throws when the deadline passes or the user gives up.
    static PGconn* connectWithin(const char* const* keywords, const char* const* values,
                                 const PgConnectionTarget& target, int timeoutMs);

    // PgConnectionWait.cpp: sends a command with `send` (a PQsend... call) and waits for its
    // last result (the first failed one, as PQexec has it) within the deadline; nullptr when
    // libpq could not send it or has no result.
    PGresult* call(const std::function<int(PGconn*)>& send);
    // Several commands (one PQsend... call each) in one round trip, through libpq's pipeline
    // mode, within one deadline: each one's result as call() gives it. After a failed command
    // the server skips the others (PGRES_PIPELINE_ABORTED) up to the closing sync.
    std::vector<PgResult> callAll(const std::vector<std::function<int(PGconn*)>>& sends);
    [[noreturn]] void dropHalfSent();
    // The commands in one round trip, preceded by the pending BEGIN and the transaction's id
    // when this call starts the transaction; their results without those.
    std::vector<PgResult> callStarting(std::vector<std::function<int(PGconn*)>> sends);
    // Whether this call sends the pending BEGIN (never a lock's taking again or its release).
    bool startsTransaction() const { return beginPending_ && withoutReconnecting_ == 0; }
    void leavePipeline();
    // Cancels what the server is doing, closes the connection and throws the lost connection.
    [[noreturn]] void drop(EngineError::Kind kind, const QString& reason);
    // The session's lock_timeout and the server's own keepalives, from this connection's.
    void applySessionLimits();
    // Whether `statement` must be prepared on this connection first (and is named for one text).
    bool needsPreparing(const PgStatement& statement, const PgParams& params) const;
    // Sends a statement: first replacing a connection found lost, and sending it once more
    // on a new one when the connection was lost under it and `changesNothing` (a read, a
    // lock's try or BEGIN, outside a transaction). Past the reconnecting, the plain send.
    PgResult reconnecting(const QString& sql, const std::function<PgResult()>& send);
    bool mayReconnect() const;
    // PgConnectionBlockers.cpp: lockBlockers() read; the milliseconds of a lock_timeout as
    // the server shows it ("1500ms", "29s"), 0 when it has none.
    void askBlockers();
    static int lockTimeoutMsOf(const QString& shown);
    bool foundClosed();

    PGconn* connection_;
    PgConnectionTarget target_;
    std::map<QByteArray, Prepared> prepared_;
    std::map<qint64, HeldLocks> heldLocks_;
    // Reconnecting: the URI opened, the session's set-up, the live table locks.
    QString uri_;
    std::function<void(PgConnection&)> sessionSetup_;
    std::vector<PgTableLock*> tableLocks_;
    int openTransactions_ = 0;
    bool beginPending_ = false;
    bool commitNext_ = false;
    CommitAnswer commitAnswer_;
    std::function<void(PGconn*)> commitHook_;
    // Told as each command of a pipeline has all its results (how many have): the commit's
    // test hook runs once the statement before COMMIT has answered.
    std::function<void(PGconn*, std::size_t)> commandsDone_;
    QString transactionXid_;
    QString transactionServerStarted_;
    int withoutReconnecting_ = 0;  // setting up a new connection, or releasing a lock
    int timeoutMs_;
    int lockTimeoutMs_ = 0;
    std::vector<int> blockers_;
    QString droppedReason_;  // why drop() closed the connection (connection_ is null then)
    EngineError::Kind droppedKind_ = EngineError::Kind::ConnectionLost;
    quint64 droppedInAction_ = 0;  // the user action it did so in: not replaced before the next
    std::optional<quint64> reconnectFailedInAction_;  // and the last reconnect() that failed, why
    QString reconnectFailure_;
    bool calling_ = false;
};

}  // namespace engine
