#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"
#include "engine/storage/postgres/PgConnection.h"

#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace engine;

// A primary and its synchronous standby (scripts/with-standby.sh), reached by a multi-host
// alias that asks for the server that takes writes: the primary stops, the standby is
// promoted, and a table open all along carries on at its next action on the new primary,
// with every row reported saved.

namespace {

TEST(Failover, AnOpenTableCarriesOnOnThePromotedStandbyWithEveryRowReportedSaved)
{
    const QString uri = qEnvironmentVariable("LORVAK_TEST_FAILOVER");
    if (uri.isEmpty())
        GTEST_SKIP() << "runs beside scripts/with-standby.sh";
    int argc = 1;
    char name[] = "failover";
    char* argv[] = {name};
    QCoreApplication application(argc, argv);
    PgConnection::open(uri)->exec(QStringLiteral("CREATE SCHEMA apteka"));
    const QString location = uri + QStringLiteral("&schema=apteka");
    const QString tableName = QStringLiteral("lek_list.DB");
    locateStore(QStringLiteral("rariz5"), location)
        ->create(tableName,
                 {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true}, {QStringLiteral("Nazvan1"), FieldType::Text, 30, false}},
                 {{QString(), QStringLiteral("Lek_id"), IndexOption::Primary | IndexOption::Unique}});
    EngineConfig config;
    config.addAlias(QStringLiteral("rariz5"), location);
    Session session(config, locateStore);
    Table table(session);
    table.setName(QStringLiteral("tabLekar"));
    table.setDatabaseName(QStringLiteral("rariz5"));
    table.setTableName(tableName);
    table.open();
    for (int id = 1; id <= 50; ++id)
        table.insertRecord({id, QStringLiteral("Лекарство %1").arg(id)});
    ASSERT_TRUE(table.findKey({25}));
    const int primaryPort = PgConnection::open(uri)->exec(QStringLiteral("SELECT inet_server_port()::text")).text(0, 0).toInt();
    QCoreApplication::processEvents();

    const QByteArray switchOver = qgetenv("LORVAK_TEST_FAILOVER_SWITCH");
    ASSERT_EQ(std::system(switchOver.constData()), 0);
    QCoreApplication::processEvents();

    // The next actions, on the promoted standby: where the table was, every row there.
    table.next();
    EXPECT_EQ(table.fieldByName(QStringLiteral("Lek_id")).value().toInt(), 26);
    EXPECT_EQ(table.recordCount(), 50);
    table.edit();
    table.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("После переключения"));
    table.post();
    table.insertRecord({51, QStringLiteral("Новое")});
    QCoreApplication::processEvents();
    const auto promoted = PgConnection::open(uri);
    EXPECT_NE(promoted->exec(QStringLiteral("SELECT inet_server_port()::text")).text(0, 0).toInt(), primaryPort);
    EXPECT_EQ(promoted->exec(QStringLiteral("SELECT count(*)::text FROM apteka.\"lek_list.DB\"")).text(0, 0),
              QStringLiteral("51"));
    EXPECT_EQ(promoted->exec(QStringLiteral("SELECT \"Nazvan1\" FROM apteka.\"lek_list.DB\" WHERE \"Lek_id\" = 26"))
                  .text(0, 0),
              QStringLiteral("После переключения"));
    table.close();
}

}  // namespace
