#include "PgTransaction.h"

#include "PgCommitFate.h"
#include "PgConnection.h"
#include "PgError.h"
#include "PgResult.h"
#include "engine/dataset/TableStore.h"

#include <string_view>

namespace engine {

static_assert(std::string_view(PgTransaction::kBegin).substr(7) == PgConnection::transactionFactsSql);

// BEGIN goes with the first statement, in its round trip, and the transaction's id comes back
// with it: after a connection lost during COMMIT, another connection asks the server about it
// (PgCommitFate.h).
PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection)
{
    connection_.transactionBegun();
}

PgTransaction::~PgTransaction()
{
    const bool started = connection_.transactionStarted();
    connection_.transactionEnded();
    if (!open_ || !started || connection_.isLost())
        return;
    try {
        connection_.exec(QStringLiteral("ROLLBACK"));
    } catch (const EngineError&) {
        // The server ends a transaction whose connection fails; nothing more to undo here.
    }
}

void PgTransaction::commit()
{
    // Whatever COMMIT answers, the transaction has ended on the server; whatever it changed,
    // every table of this process asks again whether its rows changed.
    open_ = false;
    struct Counted {
        ~Counted() { TableStore::countCommit(); }
    } counted;
    if (!connection_.transactionStarted()) {
        // A statement of it lost with the connection before BEGIN was done: nothing is saved.
        if (connection_.isLost())
            throw PgError(EngineError::Kind::ConnectionLost,
                          QStringLiteral("The connection to the database server was lost; the change was not saved"),
                          "08006", true);
        return;  // no statement: nothing to commit
    }
    commitKnowingFate(connection_, connection_.transactionXid(), connection_.transactionServerStarted());
}

PgResult PgTransaction::commitWith(const std::function<PgResult()>& statement)
{
    struct Counted {
        ~Counted() { TableStore::countCommit(); }
    } counted;
    try {
        PgResult result = commitWithStatement(connection_, statement);
        open_ = false;
        return result;
    } catch (const PgError& error) {
        if (error.isConnectionLost())
            open_ = false;  // ended on the server, whatever became of it
        throw;
    }
}

}  // namespace engine
