#pragma once

namespace engine {

class PgConnection;

// A transaction on a connection: begun by the constructor, rolled back on destruction unless
// commit() succeeded. commit() throws when the server did not commit: after an error inside
// the transaction the server answers COMMIT with a rollback, and that is a failure, not a
// success. A connection lost during commit() leaves the outcome unknown (isConnectionLost()).
// Transactions do not nest: one guard at a time on a connection.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    void commit();

private:
    PgConnection& connection_;
    bool open_ = true;
};

}  // namespace engine
