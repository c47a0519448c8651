/*
 * Keeps a test's tables in a server schema when the test server is in use, else in the temporary
 * folder; server_ being set decides which.
 */
#include "TestAlias.h"

#include "TestServer.h"

namespace enginetest {

TestAlias::TestAlias()
{
    if (onServer())
        server_ = std::make_unique<testsupport::TestServerSchema>();
}

// Defined here because unique_ptr needs the complete TestServerSchema to delete it, and the header
// only declares it.
TestAlias::~TestAlias() = default;

bool TestAlias::onServer()
{
    return testsupport::tablesOnTestServer();
}

QString TestAlias::location() const
{
    return server_ ? server_->aliasLocation() : folder_.path();
}

}  // namespace enginetest
