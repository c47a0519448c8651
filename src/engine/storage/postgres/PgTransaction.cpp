#include "PgTransaction.h"

#include "PgConnection.h"
#include "PgError.h"

namespace engine {

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection)
{
    connection_.exec(QStringLiteral("BEGIN"));
    connection_.transactionBegun();
}

PgTransaction::~PgTransaction()
{
    connection_.transactionEnded();
    if (!open_ || connection_.isLost())
        return;
    try {
        connection_.exec(QStringLiteral("ROLLBACK"));
    } catch (const EngineError&) {
        // The server ends a transaction whose connection fails; nothing more to undo here.
    }
}

void PgTransaction::commit()
{
    // Whatever COMMIT answers, the transaction has ended on the server.
    open_ = false;
    const PgResult result = connection_.exec(QStringLiteral("COMMIT"));
    if (qstrcmp(PQcmdStatus(result.handle()), "COMMIT") != 0)
        throw PgError(QStringLiteral("The transaction was rolled back after an earlier error"), "25P02");
}

}  // namespace engine
