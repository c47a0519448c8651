#pragma once

#include <QString>

namespace engine {

class PgConnection;

// A transaction on a connection: begun by the constructor, rolled back on destruction unless
// commit() succeeded. commit() throws when the server did not commit: after an error inside
// the transaction the server answers COMMIT with a rollback, and that is a failure, not a
// success. When the connection is lost during commit(), another connection asks the server
// whether the transaction committed: commit() then returns when it did (the connection stays
// lost), and otherwise throws a lost connection's error saying that the change was not saved,
// or that whether it was is not known.
// Every write of the store runs in one, and commit() counts it (TableStore::commitsMade),
// whatever COMMIT answered, so that no write path can forget to.
// Transactions do not nest: one guard at a time on a connection.
class PgTransaction {
public:
    // What begins one, in one round trip: BEGIN, then the transaction's id and when the server
    // started (its postmaster's start, as seconds since the epoch), for asking its fate.
    static constexpr const char* kBegin =
        "BEGIN; SELECT pg_current_xact_id()::text, extract(epoch FROM pg_postmaster_start_time())::text";

    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    void commit();

private:
    void begin();

    PgConnection& connection_;
    QString xid_;
    QString serverStarted_;
    bool open_ = true;
};

}  // namespace engine
