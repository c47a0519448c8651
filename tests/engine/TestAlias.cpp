#include "TestAlias.h"

#include "TestServer.h"

#include <gtest/gtest.h>

namespace enginetest {

namespace {

// Without the server the dataset's tests on it do not run at all: skipped, or failed when
// the server is required.
class ServerStoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!TestAlias::onServer() || !testsupport::testServerUri().isEmpty())
            return;
        if (testsupport::testServerRequired())
            FAIL() << testsupport::noTestServerMessage().toStdString();
        GTEST_SKIP() << testsupport::noTestServerMessage().toStdString();
    }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new ServerStoreEnvironment);

}  // namespace

TestAlias::TestAlias()
{
    if (onServer())
        server_ = std::make_unique<testsupport::TestServerSchema>();
}

TestAlias::~TestAlias() = default;

bool TestAlias::onServer()
{
    return qEnvironmentVariable("LORVAK_TEST_STORE") == QLatin1String("postgres");
}

QString TestAlias::location() const
{
    return server_ ? server_->aliasLocation() : folder_.path();
}

}  // namespace enginetest
