#include "ServerFixture.h"

#include "engine/ServerRoundTrips.h"
#include "engine/dataset/EngineError.h"
#include "engine/storage/postgres/PgError.h"
#include "engine/storage/postgres/PgTransaction.h"

#include <QScopeGuard>
#include <QThread>
#include <functional>
#include <thread>

using engine::EngineError;
using engine::PgConnection;
using engine::PgError;
using engine::PgParams;
using engine::PgResult;
using engine::PgStatement;

namespace {

// The server view lists only the statements of the session that asks, so the count must go through
// the same connection whose statements are in question.
qint64 preparedCount(PgConnection& db, const char* name)
{
    PgParams params;
    params.addText(QString::fromUtf8(name));
    return db.exec(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE name = $1"), params).int64(0, 0);
}

}  // namespace

using PgStatements = ServerFixture;

TEST_F(PgStatements, isPreparedOnceAndExecutedWithNewValuesEachTime)
{
    const PgStatement twice{"test_twice", QStringLiteral("SELECT $1::int4 * 2")};
    // Gives 2, 42 and -14. The values differ on purpose: a result left over from an earlier run,
    // or parameters bound once and kept, would show at the second pass.
    for (qint32 value : {1, 21, -7}) {
        PgParams params;
        params.addInt32(value);
        EXPECT_EQ(db_->execute(twice, params, PgConnection::Format::Binary).int32(0, 0), value * 2);
    }
    // Three runs above, yet one entry: the second and third must have found the statement already
    // prepared.
    EXPECT_EQ(preparedCount(*db_, "test_twice"), 1);

    // Each connection prepares its own.
    auto other = connect();
    PgParams params;
    params.addInt32(5);
    EXPECT_EQ(other->execute(twice, params).int32(0, 0), 10);
}

TEST_F(PgStatements, aNameStandsForOneTextAndOneSetOfTypes)
{
    // The first run fixes both the text and the parameter type for test_name on this connection.
    // Then each is changed alone: other text with the same int4 parameter, and the same text with
    // an int8 parameter. Both must throw instead of running the statement prepared first.
    PgParams number;
    number.addInt32(1);
    db_->execute({"test_name", QStringLiteral("SELECT $1::int4")}, number);
    EXPECT_THROW(db_->execute({"test_name", QStringLiteral("SELECT $1::int8")}, number), EngineError);
    PgParams wide;
    wide.addInt64(1);
    EXPECT_THROW(db_->execute({"test_name", QStringLiteral("SELECT $1::int4")}, wide), EngineError);
}

// A statement the server refused is not taken for prepared: a later try prepares it again.
TEST_F(PgStatements, aRefusedPreparationIsTriedAgain)
{
    const PgStatement count{"test_count", QStringLiteral("SELECT count(*) FROM %1").arg(qualified("later"))};
    try {
        db_->execute(count, PgParams());
        FAIL() << "prepared a statement on a missing table";
    } catch (const PgError& error) {
        // 42P01 is the server's code for an undefined table. It is an ordinary refusal, so the
        // connection must not be counted as lost.
        EXPECT_EQ(error.sqlState(), "42P01");
        EXPECT_FALSE(error.isConnectionLost());
    }
    // With the table in place, the same statement object has to go through. Had the failed attempt
    // marked test_count as prepared, this run would ask the server for a statement it does not
    // know.
    db_->exec(QStringLiteral("CREATE TABLE %1 (x int4)").arg(qualified("later")));
    EXPECT_EQ(db_->execute(count, PgParams()).int64(0, 0), 0);
}

// Several statements in one round trip: each one's own answer, the server's reason for the one
// that failed, none run after it, and the connection usable afterwards (also for texts that
// pipeline mode cannot carry).
TEST_F(PgStatements, severalGoInOneRoundTripAndAFailedOneStopsThoseAfterIt)
{
    const PgStatement first{"test_all_first", QStringLiteral("SELECT $1::int4 + 1")};
    const PgStatement missing{"test_all_missing", QStringLiteral("SELECT count(*) FROM %1").arg(qualified("nowhere"))};
    const PgStatement after{"test_all_after", QStringLiteral("SELECT 'after'::text")};
    PgParams one;
    one.addInt32(1);
    const PgParams none;
    const engine::ServerRoundTrips before = engine::serverRoundTrips();
    std::vector<PgResult> results = db_->executeAll({{first, one}, {missing, none}, {after, none}});
    EXPECT_EQ((engine::serverRoundTrips() - before).calls, 1u);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(db_->throwIfFailed(std::move(results[0])).int32(0, 0), 2);
    try {
        db_->throwIfFailed(std::move(results[1]));
        FAIL() << "a statement on a missing table succeeded";
    } catch (const PgError& error) {
        EXPECT_EQ(error.sqlState(), "42P01");
    }
    EXPECT_THROW(db_->throwIfFailed(std::move(results[2])), PgError);
    EXPECT_EQ(db_->exec(QStringLiteral("SELECT 1; SELECT 'usable'")).text(0, 0), QStringLiteral("usable"));
    // Prepared where it succeeded, and only there.
    EXPECT_EQ(preparedCount(*db_, "test_all_first"), 1);
    EXPECT_EQ(preparedCount(*db_, "test_all_missing"), 0);
    EXPECT_EQ(db_->execute(after, none).text(0, 0), QStringLiteral("after"));
}

TEST_F(PgStatements, aUniqueViolationKeepsItsStateAndTheServersWords)
{
    // The dot belongs to the table name. Unquoted, the server would take the part before it for a
    // schema.
    const QString table = qualified(QStringLiteral("kategorii.db"));
    db_->exec(QStringLiteral("CREATE TABLE %1 (id int4 PRIMARY KEY)").arg(table));
    const PgStatement insert{"test_insert", QStringLiteral("INSERT INTO %1 VALUES ($1)").arg(table)};
    PgParams params;
    params.addInt32(3);
    db_->execute(insert, params);
    try {
        db_->execute(insert, params);
        FAIL() << "a second row with the same key was stored";
    } catch (const PgError& error) {
        EXPECT_TRUE(error.isUniqueViolation());
        // 23505 is the SQLSTATE of a unique violation. The message check below also needs a server
        // that writes its messages in English.
        EXPECT_EQ(error.sqlState(), "23505");
        EXPECT_FALSE(error.isConnectionLost());
        EXPECT_TRUE(error.message().startsWith("duplicate key value violates unique constraint"))
            << error.what();
    }
    // The refused insert leaves the connection usable, and the count shows that only the first row
    // was stored.
    EXPECT_FALSE(db_->isLost());
    EXPECT_EQ(db_->exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)).int64(0, 0), 1);
}

TEST_F(PgStatements, aSyntaxErrorIsAnEngineErrorWithTheServersText)
{
    try {
        db_->exec(QStringLiteral("SELEKT 1"));
        FAIL() << "no error";
    } catch (const EngineError& error) {
        // An exact comparison: the message is the server's primary text alone, without a severity
        // prefix or a position.
        EXPECT_EQ(error.message(), QStringLiteral("syntax error at or near \"SELEKT\""));
    }
}

// The server ends the connection (an administrator, a restart, a network cut): every later
// call says the connection is lost, whatever it was doing.
// Ended by the server: inside a transaction the loss is reported and nothing more runs
// there; the next statement outside one runs on a new connection, a read cut off by the loss
// is sent again there, a write never.
TEST_F(PgStatements, aConnectionEndedByTheServerIsReplacedOutsideATransactionOnly)
{
    const PgStatement one{"test_one", QStringLiteral("SELECT 1::text")};
    db_->execute(one, PgParams());
    db_->setSessionSetup([](PgConnection& fresh) { fresh.exec(QStringLiteral("SET search_path = pg_temp")); });
    auto admin = connect();
    const auto terminate = [&] {
        PgParams pid;
        pid.addInt32(db_->serverProcessId());
        ASSERT_TRUE(admin->exec(QStringLiteral("SELECT pg_terminate_backend($1, 10000)"), pid).boolean(0, 0));
    };
    const auto expectLost = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "a call on a terminated connection succeeded";
        } catch (const PgError& error) {
            EXPECT_TRUE(error.isConnectionLost()) << error.what();
            EXPECT_TRUE(error.message().startsWith("The connection to the database server was lost")) << error.what();
            EXPECT_FALSE(error.sqlState().isEmpty());
        }
    };
    {
        engine::PgTransaction transaction(*db_);
        db_->execute(one, PgParams());  // BEGIN goes with the transaction's first statement
        terminate();
        expectLost([&] { db_->execute(one, PgParams()); });
        expectLost([&] { db_->exec(QStringLiteral("SELECT 1")); });  // not on a new connection
        EXPECT_TRUE(db_->isLost());
    }
    EXPECT_EQ(db_->exec(QStringLiteral("SELECT '2'")).text(0, 0), QStringLiteral("2"));  // found lost: replaced
    // A read, a prepared one and one with parameters: each on a new connection.
    const auto reads = {
        +[](PgConnection& db, const PgStatement& s) { return db.execute(s, PgParams()).text(0, 0); },
        +[](PgConnection& db, const PgStatement&) { return db.exec(QStringLiteral("SELECT '1'")).text(0, 0); },
        +[](PgConnection& db, const PgStatement&) {
            return db.exec(QStringLiteral("SELECT $1::int4::text"), PgParams().addInt32(1)).text(0, 0);
        },
    };
    for (auto read : reads) {
        const int before = db_->serverProcessId();
        terminate();
        EXPECT_EQ(read(*db_, one), QStringLiteral("1"));
        EXPECT_NE(db_->serverProcessId(), before);
        EXPECT_EQ(db_->exec(QStringLiteral("SHOW search_path")).text(0, 0), QStringLiteral("pg_temp"));  // set up again
    }
    // Ended while a statement runs: a read is sent again on a new connection, once; a write
    // may have been done, and is reported, not sent again (on a new connection the session's
    // table is not there, and that would be the error).
    const auto endedWhileRunning = [&](const QString& sql) {
        const int pid = db_->serverProcessId();
        std::thread terminator([&] {
            QThread::msleep(300);
            PgParams params;
            params.addInt32(pid);
            admin->exec(QStringLiteral("SELECT pg_terminate_backend($1, 10000)"), params);
        });
        const auto joined = qScopeGuard([&] { terminator.join(); });
        return db_->exec(sql).text(0, 0);
    };
    const int before = db_->serverProcessId();
    EXPECT_EQ(endedWhileRunning(QStringLiteral("SELECT pg_sleep(1)::text || 'slept'")), QStringLiteral("slept"));
    EXPECT_NE(db_->serverProcessId(), before);
    db_->exec(QStringLiteral("CREATE TEMP TABLE written (n int)"));
    expectLost([&] { endedWhileRunning(QStringLiteral("INSERT INTO pg_temp.written SELECT 1 FROM pg_sleep(1)")); });
}
