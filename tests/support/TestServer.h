#pragma once

#include <QString>
#include <memory>

namespace engine {
class PgConnection;
}

namespace testsupport {

// The PostgreSQL server the tests may use: LORVAK_TEST_POSTGRES (scripts/with-postgres.sh sets
// it up beside a throwaway cluster); empty when unset.
QString testServerUri();
// Why a test that needs the server did not run, and how to run it.
QString noTestServerMessage();
// Whether a missing server fails the tests instead of skipping them (LORVAK_TEST_POSTGRES_REQUIRED=1).
bool testServerRequired();
// Whether the test program's tables are to be kept on the test server rather than in a
// folder (LORVAK_TEST_STORE=postgres); the program's tests then run on a server alias.
// Without a server such a test program runs none of its tests: they skip, or fail when the
// server is required.
bool tablesOnTestServer();

// A schema of its own on the test server, dropped with everything in it when this goes
// (tests run in parallel on one database). Throws EngineError when the server cannot be reached.
class TestServerSchema {
public:
    explicit TestServerSchema(const QString& uri = testServerUri());
    ~TestServerSchema();
    TestServerSchema(const TestServerSchema&) = delete;
    TestServerSchema& operator=(const TestServerSchema&) = delete;

    const QString& uri() const { return uri_; }
    const QString& name() const { return name_; }
    // The alias location naming the schema: the server's URI with "schema=NAME".
    QString aliasLocation() const;
    // The schema's quoted name followed by the quoted table name.
    QString qualified(const QString& table) const;
    // The connection that made the schema, and a further one to the same database.
    engine::PgConnection& connection() const { return *connection_; }
    std::unique_ptr<engine::PgConnection> connect() const;

private:
    QString uri_;
    QString name_;
    std::unique_ptr<engine::PgConnection> connection_;
};

// A database of its own on the test server, which can refuse new connections as a server that
// is gone would, without troubling the tests beside it; dropped with everything in it when this
// goes. Throws EngineError when the server cannot be reached.
class TestServerDatabase {
public:
    TestServerDatabase();
    ~TestServerDatabase();
    TestServerDatabase(const TestServerDatabase&) = delete;
    TestServerDatabase& operator=(const TestServerDatabase&) = delete;

    // The test server's URI naming this database.
    const QString& uri() const { return uri_; }
    void refuseConnections(bool refuse);
    // Ends every connection to the database, and waits until they are gone.
    void dropConnections();

private:
    std::unique_ptr<engine::PgConnection> admin_;  // to the test server's own database
    QString name_;
    QString uri_;
};

}  // namespace testsupport
