#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {
class TestServerSchema;
}

namespace enginetest {

// Where the alias of a dataset test keeps its tables: a temporary folder, or, when the test
// program runs with LORVAK_TEST_STORE=postgres, a schema of its own on the test server
// (LORVAK_TEST_POSTGRES). The same tests so run against either store.
class TestAlias {
public:
    TestAlias();
    ~TestAlias();

    static bool onServer();
    bool isFolder() const { return !server_; }
    // The alias's location as engine.ini would give it.
    QString location() const;
    // The folder (a temporary one on the server too, for files a test writes beside the tables).
    QTemporaryDir& folder() { return folder_; }
    // The schema on the server, for a test that reaches it past the engine; none on a folder.
    testsupport::TestServerSchema* server() const { return server_.get(); }

private:
    QTemporaryDir folder_;
    std::unique_ptr<testsupport::TestServerSchema> server_;
};

}  // namespace enginetest
