/*
 * Runs named prepared statements and plain SQL against a live server and checks the results and
 * the errors that come back. Each test works on the fixture's connection db_; connect() adds a
 * second one where a test needs an independent session. A PgStatement pairs a name with SQL text,
 * and execute() prepares it on a connection at first use, then reuses it with new PgParams.
 * Failures arrive as PgError, with the SQLSTATE and the server's message, or more generally as
 * EngineError.
 */
#include "ServerFixture.h"

#include "engine/dataset/EngineError.h"
#include "engine/storage/postgres/PgError.h"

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
TEST_F(PgStatements, aConnectionEndedByTheServerIsReportedAsLost)
{
    const PgStatement one{"test_one", QStringLiteral("SELECT 1")};
    db_->execute(one, PgParams());
    auto admin = connect();
    PgParams pid;
    pid.addInt32(db_->serverProcessId());
    // With the second argument the server waits up to 10000 ms for the process to end and returns
    // true only if it did. Without the wait, the first call below could still reach a living
    // session.
    ASSERT_TRUE(admin->exec(QStringLiteral("SELECT pg_terminate_backend($1, 10000)"), pid).boolean(0, 0));

    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the list's type could not be deduced from them.
    const auto calls = {
        +[](PgConnection& db, const PgStatement& s) { db.execute(s, PgParams()); },
        +[](PgConnection& db, const PgStatement&) { db.exec(QStringLiteral("SELECT 1")); },
        +[](PgConnection& db, const PgStatement&) { db.exec(QStringLiteral("SELECT $1::int4"), PgParams().addInt32(1)); },
    };
    // The first call discovers the loss, while the next two start on a connection already known to
    // be dead. All must report it alike, with a SQLSTATE that is not empty.
    for (auto call : calls) {
        try {
            call(*db_, one);
            FAIL() << "a call on a terminated connection succeeded";
        } catch (const PgError& error) {
            EXPECT_TRUE(error.isConnectionLost()) << error.what();
            EXPECT_TRUE(error.message().startsWith("The connection to the database server was lost")) << error.what();
            EXPECT_FALSE(error.sqlState().isEmpty());
        }
    }
    EXPECT_TRUE(db_->isLost());
}
