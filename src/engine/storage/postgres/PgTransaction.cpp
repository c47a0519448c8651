#include "PgTransaction.h"

#include "PgCommitFate.h"
#include "PgConnection.h"
#include "PgError.h"
#include "PgResult.h"
#include "engine/dataset/TableStore.h"

namespace engine {

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection)
{
    begin();
    connection_.transactionBegun();
}

// The transaction's id comes back with BEGIN, in its round trip: after a connection lost
// during COMMIT, another connection asks the server about it (PgCommitFate.h).
void PgTransaction::begin()
{
    try {
        const PgResult begun = connection_.exec(QString::fromLatin1(kBegin));
        xid_ = begun.text(0, 0);
        serverStarted_ = begun.text(0, 1);
    } catch (const PgError& error) {
        // Begun but without an id (a read-only server): not left open for the next statement.
        if (!error.isConnectionLost())
            connection_.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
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
    // Whatever COMMIT answers, the transaction has ended on the server; whatever it changed,
    // every table of this process asks again whether its rows changed.
    open_ = false;
    struct Counted {
        ~Counted() { TableStore::countCommit(); }
    } counted;
    commitKnowingFate(connection_, xid_, serverStarted_);
}

}  // namespace engine
