/*
 * Checks that the changes made under a PgTransaction become visible to others only once commit()
 * has succeeded. Each test writes through db_, the connection that carries the transaction, and
 * counts rows through a newly opened connection, which cannot see uncommitted rows. The table is
 * created before a transaction begins, so a rollback takes away rows but leaves the table to count
 * in.
 */
#include "ServerFixture.h"

#include "engine/storage/postgres/PgError.h"
#include "engine/storage/postgres/PgTransaction.h"

#include <stdexcept>

using engine::PgError;
using engine::PgParams;
using engine::PgTransaction;

namespace {

class PgTransactions : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so without
        // this check db_ would be used while still null.
        if (IsSkipped() || HasFatalFailure())
            return;
        table_ = qualified(QStringLiteral("sklad.db"));
        db_->exec(QStringLiteral("CREATE TABLE %1 (id int4 PRIMARY KEY)").arg(table_));
    }
    void insert(qint32 id) { db_->exec(QStringLiteral("INSERT INTO %1 VALUES ($1)").arg(table_), PgParams().addInt32(id)); }
    qint64 rowsSeenByAnother()
    {
        return connect()->exec(QStringLiteral("SELECT count(*) FROM %1").arg(table_)).int64(0, 0);
    }

    QString table_;
};

}  // namespace

TEST_F(PgTransactions, committedChangesStay)
{
    PgTransaction transaction(*db_);
    insert(1);
    insert(2);
    EXPECT_EQ(rowsSeenByAnother(), 0);
    transaction.commit();
    EXPECT_EQ(rowsSeenByAnother(), 2);
}

TEST_F(PgTransactions, anExceptionRollsTheChangesBack)
{
    try {
        // Unwinding destroys the guard before the catch block runs, so the rollback is over when
        // the rows are counted.
        PgTransaction transaction(*db_);
        insert(1);
        throw std::runtime_error("the caller gives up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rowsSeenByAnother(), 0);
    // The connection is usable again, outside any transaction.
    insert(3);
    EXPECT_EQ(rowsSeenByAnother(), 1);
}

// After an error inside the transaction the server answers COMMIT with a rollback.
TEST_F(PgTransactions, committingAfterAFailedStatementIsAFailure)
{
    PgTransaction transaction(*db_);
    insert(1);
    EXPECT_THROW(insert(1), PgError);
    EXPECT_THROW(transaction.commit(), PgError);
    EXPECT_EQ(rowsSeenByAnother(), 0);
}

TEST_F(PgTransactions, aLostConnectionFailsTheCommitAndKeepsNothing)
{
    {
        PgTransaction transaction(*db_);
        insert(1);
        // Waits up to 10000 ms for the backend to end, so that commit() meets a connection already
        // closed by the server.
        connect()->exec(QStringLiteral("SELECT pg_terminate_backend($1, 10000)"),
                        PgParams().addInt32(db_->serverProcessId()));
        try {
            transaction.commit();
            FAIL() << "committed on a terminated connection";
        } catch (const PgError& error) {
            EXPECT_TRUE(error.isConnectionLost()) << error.what();
        }
    }  // the guard's end on a lost connection is quiet
    EXPECT_EQ(rowsSeenByAnother(), 0);
}
