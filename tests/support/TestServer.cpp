/*
 * Reads from the environment whether and where tests may use a PostgreSQL server, and makes
 * throwaway schemas and databases there. Each is created in a constructor under a name of its own
 * and dropped in the destructor. A whole database is managed through a connection to another one,
 * so a test can cut it off and still clean up.
 */
#include "TestServer.h"

#include "engine/dataset/EngineError.h"
#include "engine/storage/postgres/PgConnection.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <cstdio>
#include <unistd.h>

namespace testsupport {

QString testServerUri()
{
    return qEnvironmentVariable("LORVAK_TEST_POSTGRES");
}

QString noTestServerMessage()
{
    return QStringLiteral("LORVAK_TEST_POSTGRES names no PostgreSQL server; run these tests beside a throwaway "
                          "one, from the build directory: ../scripts/with-postgres.sh ctest -L postgres");
}

bool testServerRequired()
{
    return qEnvironmentVariable("LORVAK_TEST_POSTGRES_REQUIRED") == QLatin1String("1");
}

bool tablesOnTestServer()
{
    return qEnvironmentVariable("LORVAK_TEST_STORE") == QLatin1String("postgres");
}

namespace {

class ServerStoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!tablesOnTestServer() || !testServerUri().isEmpty())
            return;
        // A failure where the server is mandatory, otherwise a skip, so the tests never run
        // quietly on folder tables instead.
        if (testServerRequired())
            FAIL() << noTestServerMessage().toStdString();
        GTEST_SKIP() << noTestServerMessage().toStdString();
    }
};

// Registered during static initialisation, before main runs the tests; GoogleTest owns the object
// and deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new ServerStoreEnvironment);

}  // namespace

TestServerSchema::TestServerSchema(const QString& uri)
    : uri_(uri),
      name_(QStringLiteral("test_%1_%2").arg(::getpid()).arg(QRandomGenerator::global()->generate())),
      connection_(engine::PgConnection::open(uri))
{
    connection_->exec(QStringLiteral("CREATE SCHEMA %1").arg(connection_->quoteIdentifier(name_)));
}

TestServerSchema::~TestServerSchema()
{
    // An exception leaving a destructor would end the test program, so a failed drop is only
    // printed and the schema stays behind.
    try {
        // The test's own connection may be the one it broke on purpose.
        const auto cleaner = connect();
        cleaner->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(cleaner->quoteIdentifier(name_)));
    } catch (const engine::EngineError& error) {
        std::fprintf(stderr, "cannot drop the test's schema %s: %s\n", qPrintable(name_), error.what());
    }
}

QString TestServerSchema::aliasLocation() const
{
    // A URI ending in "/db" gains "?schema=test_12_34"; one ending in "/db?x=1" gains
    // "&schema=test_12_34".
    return uri_ + (uri_.contains(u'?') ? u'&' : u'?') + QStringLiteral("schema=") + name_;
}

QString TestServerSchema::qualified(const QString& table) const
{
    return connection_->quoteIdentifier(name_) + QLatin1Char('.') + connection_->quoteIdentifier(table);
}

std::unique_ptr<engine::PgConnection> TestServerSchema::connect() const
{
    return engine::PgConnection::open(uri_);
}

TestServerDatabase::TestServerDatabase()
    : admin_(engine::PgConnection::open(testServerUri())),
      name_(QStringLiteral("lorvak_gone_%1_%2").arg(::getpid()).arg(QRandomGenerator::global()->generate()))
{
    // PostgreSQL accepts an encoding or locale unlike the template's only with template0. The name
    // needs no quoting: it is lower-case letters, digits and underscores.
    admin_->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8'").arg(name_));
    const QString server = testServerUri();
    // Everything after the last slash is replaced, parameters included: "/db?x=1" becomes
    // "/lorvak_gone_12_34".
    uri_ = server.left(server.lastIndexOf(u'/') + 1) + name_;
}

TestServerDatabase::~TestServerDatabase()
{
    try {
        // FORCE ends sessions still open in the database, which would otherwise make the drop
        // fail.
        admin_->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name_));
    } catch (const engine::EngineError& error) {
        std::fprintf(stderr, "cannot drop the test's database %s: %s\n", qPrintable(name_), error.what());
    }
}

void TestServerDatabase::refuseConnections(bool refuse)
{
    // Stops new sessions only; those already open last until dropConnections(). Refuse first, then
    // drop, or a client may reconnect in between.
    admin_->exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS %2")
                     .arg(name_, refuse ? QStringLiteral("false") : QStringLiteral("true")));
}

void TestServerDatabase::dropConnections()
{
    engine::PgParams params;
    params.addText(name_);
    // The second argument makes the server wait up to 10000 ms for each session to be gone, not
    // merely signalled.
    admin_->exec(QStringLiteral("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE datname = $1"),
                 params);
}

}  // namespace testsupport
