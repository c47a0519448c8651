#pragma once

#include "PgResult.h"

#include <QString>
#include <functional>

#include <libpq-fe.h>

namespace engine {

class PgConnection;
class PgConnectionTarget;

// What became of a transaction whose connection was lost while it committed: the server may
// have committed it before the loss or not, and only the server can tell.
enum class PgCommitFate { Saved, NotSaved, Unknown };

// Asks a connection of its own to the same server (opened here, closed at once) about the
// transaction `xid` (pg_current_xact_id() as text). One still in progress, because its server
// process has not noticed the loss yet, is asked about again for a few seconds; its process
// (`serverProcessId`, only while it still runs that transaction) is ended after a second, so
// that its fate is settled and its locks go. A question that fails for want of a connection
// (the network that lost the commit, a server restarting) is tried again for about three
// seconds. Unknown when the server cannot be reached by then, has forgotten the transaction,
// or it stays in progress.
// `timeoutSeconds` is the deadline of each of its calls, as the lost connection's.
// `serverStarted` is when the server that began the transaction had started (PgTransaction's
// kBegin; empty: not known). A server started since (restarted after a crash, or a standby
// promoted) may have handed the same id to a newer transaction, since ids given out but not
// yet on disk are given again after a crash: its "committed" may be the newer one's, and
// the fate is not known. Its "aborted" stays true: a committed id is never given again.
PgCommitFate askCommitFate(const PgConnectionTarget& target, const QString& xid, int serverProcessId,
                           int timeoutSeconds = 30, const QString& serverStarted = QString());

// Sends COMMIT for the transaction `xid` and reads the answer within the connection's deadline
// (a COMMIT past it counts as cut off). A transaction the server rolled
// back (after an earlier error) throws. When the connection is lost before the answer comes,
// the fate decides: saved returns as a success (the connection stays lost); otherwise a PgError
// of a lost connection says that the change was not saved, or that whether it was is not known.
void commitKnowingFate(PgConnection& connection, const QString& xid, const QString& serverStarted);

// A transaction's single statement and its COMMIT in one round trip, with BEGIN and the
// transaction's id before them (PgConnection::commitWithNextStatement): the statement's result,
// once committed. A statement that fails throws, COMMIT not run (the transaction is left for
// its guard to roll back). A connection lost on the way is reported as commitKnowingFate does;
// lost before the statement's answer came, a saved change is reported as not known, since what
// it returned is not (a new row's id, the rows it changed). On a transaction begun before, the
// statement and then COMMIT, each in its round trip.
PgResult commitWithStatement(PgConnection& connection, const std::function<PgResult()>& statement);

// For tests only: called once COMMIT has been sent, before its answer is read (null: none).
using PgCommitSentHook = std::function<void(PGconn*)>;
void setCommitSentHookForTests(PgCommitSentHook hook);

}  // namespace engine
