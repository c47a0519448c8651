#pragma once

#include "PgResult.h"

#include <QString>
#include <functional>

namespace engine {

class PgConnection;

// A transaction on a connection: begun with its first statement (BEGIN pipelined before it,
// PgConnection::transactionBegun), rolled back on destruction unless commit() succeeded.
// commit() throws when the server did not commit: after an error inside the transaction the
// server answers COMMIT with a rollback, and that is a failure, not a success. When the connection is lost during commit(), another connection asks the server
// whether the transaction committed: commit() then returns when it did (the connection stays
// lost), and otherwise throws a lost connection's error saying that the change was not saved,
// or that whether it was is not known.
// Every write of the store runs in one, and commit() counts it (TableStore::commitsMade),
// whatever COMMIT answered, so that no write path can forget to.
// Transactions do not nest: one guard at a time on a connection.
class PgTransaction {
public:
    // What begins one: BEGIN, then the transaction's id and when the server started (its
    // postmaster's start, as seconds since the epoch), for asking its fate; sent pipelined
    // with the transaction's first statement (PgConnection::transactionFactsSql after BEGIN).
    static constexpr const char* kBegin =
        "BEGIN; SELECT pg_current_xact_id()::text, extract(epoch FROM pg_postmaster_start_time())::text";

    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    void commit();
    // A transaction of one statement: the statement and COMMIT in one round trip, with BEGIN
    // (PgCommitFate.h, commitWithStatement); the statement's result. Counted as commit() is.
    PgResult commitWith(const std::function<PgResult()>& statement);

private:
    PgConnection& connection_;
    bool open_ = true;
};

}  // namespace engine
