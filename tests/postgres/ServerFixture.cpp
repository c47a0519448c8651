#include "ServerFixture.h"

#include "engine/dataset/EngineError.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdlib>
#include <unistd.h>

using engine::PgConnection;

void ServerFixture::SetUp()
{
    uri_ = qEnvironmentVariable("LORVAK_TEST_POSTGRES");
    if (uri_.isEmpty()) {
        const char* how = "LORVAK_TEST_POSTGRES names no PostgreSQL server; run these tests beside a "
                          "throwaway one, from the build directory: ../scripts/with-postgres.sh ctest -L postgres";
        if (qEnvironmentVariable("LORVAK_TEST_POSTGRES_REQUIRED") == QLatin1String("1"))
            FAIL() << how;
        GTEST_SKIP() << how;
    }
    try {
        db_ = PgConnection::open(uri_);
        schema_ = QStringLiteral("test_%1_%2").arg(::getpid()).arg(QRandomGenerator::global()->generate());
        db_->exec(QStringLiteral("CREATE SCHEMA %1").arg(db_->quoteIdentifier(schema_)));
    } catch (const engine::EngineError& error) {
        FAIL() << error.what();
    }
}

void ServerFixture::TearDown()
{
    if (!schema_.isEmpty()) {
        try {
            // The test's own connection may be the one it broke on purpose.
            auto cleaner = connect();
            cleaner->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(cleaner->quoteIdentifier(schema_)));
        } catch (const engine::EngineError& error) {
            ADD_FAILURE() << "cannot drop the test's schema: " << error.what();
        }
    }
}

std::unique_ptr<PgConnection> ServerFixture::connect() const
{
    return PgConnection::open(uri_);
}

QString ServerFixture::qualified(const QString& table) const
{
    return db_->quoteIdentifier(schema_) + QLatin1Char('.') + db_->quoteIdentifier(table);
}
