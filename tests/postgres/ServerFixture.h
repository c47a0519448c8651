#pragma once

#include "TestServer.h"
#include "engine/storage/postgres/PgConnection.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>

// A test against the server named by LORVAK_TEST_POSTGRES, in a schema of its own that is
// dropped afterwards. Without the variable the test skips, or fails when
// LORVAK_TEST_POSTGRES_REQUIRED=1.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A further connection to the same database.
    std::unique_ptr<engine::PgConnection> connect() const { return server_->connect(); }
    // The schema's quoted name followed by the quoted table name.
    QString qualified(const QString& table) const { return server_->qualified(table); }

    QString uri_;
    QString schema_;
    std::unique_ptr<engine::PgConnection> db_;

private:
    std::unique_ptr<testsupport::TestServerSchema> server_;
};
