/*
 * Opens a schema on the test server and a connection to it before each test, or skips or fails the
 * test when that cannot be done.
 */
#include "ServerFixture.h"

#include "engine/dataset/EngineError.h"

void ServerFixture::SetUp()
{
    uri_ = testsupport::testServerUri();
    if (uri_.isEmpty()) {
        if (testsupport::testServerRequired())
            FAIL() << testsupport::noTestServerMessage().toStdString();
        GTEST_SKIP() << testsupport::noTestServerMessage().toStdString();
    }
    try {
        server_ = std::make_unique<testsupport::TestServerSchema>(uri_);
        schema_ = server_->name();
        db_ = server_->connect();
    } catch (const engine::EngineError& error) {
        FAIL() << error.what();
    }
}

void ServerFixture::TearDown()
{
    // The connection closes first, so it holds no locks when the schema goes.
    db_.reset();
    server_.reset();
}
