#include "EngineFixture.h"
#include "TestServer.h"
#include "engine/storage/postgres/PgConnection.h"
#include "engine/storage/postgres/PgTableLock.h"

#include <QCoreApplication>
#include <functional>

using namespace enginetest;

// A table's server connection lost under it (its backend terminated, as a restart or a
// network failure ends it): the next action connects anew, takes the table's lock again and
// goes on where the table was; only a connection that cannot be made again is reported.

namespace {

const QString kMedicines = QStringLiteral("lek_list.DB");
const QString kCategories = QStringLiteral("kategorii.db");

class ServerReconnect : public EngineFixture {
protected:
    ServerReconnect() : application(argc, argv) {}

    void SetUp() override
    {
        if (alias.isFolder())
            GTEST_SKIP() << "a server connection's loss";
        createCategories();
        createMedicines();  // 10, 11 (category 1), 20 (2), 30, 31 (3)
        med = &medicines();
        med->open();
        ASSERT_TRUE(med->findKey({20}));
    }

    // The user action the test ended in ends before the application goes.
    void TearDown() override { nextUserAction(); }

    engine::PgConnection& admin() const { return alias.server()->connection(); }

    // The backends holding a table's lock: this program's connection that opened it.
    QString holdersSql(const QString& table, const QString& what) const
    {
        const qint64 key = engine::PgTableLock::keyFor(alias.server()->name(), table);
        return QStringLiteral("SELECT %1 FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 "
                              "AND classid = %2 AND objid = %3 AND pid <> pg_backend_pid()")
            .arg(what)
            .arg(quint32(quint64(key) >> 32))
            .arg(quint32(quint64(key)));
    }
    int holders(const QString& table) const
    {
        return admin().exec(holdersSql(table, QStringLiteral("count(*)::text"))).text(0, 0).toInt();
    }
    // Terminates the connection holding the table and waits until its backend is gone.
    void dropConnectionOf(const QString& table)
    {
        const engine::PgResult pids = admin().exec(holdersSql(table, QStringLiteral("DISTINCT pid::text")));
        ASSERT_GT(pids.rows(), 0);
        for (int i = 0; i < pids.rows(); ++i)
            admin().exec(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pids.text(i, 0)));
        ASSERT_EQ(holders(table), 0);
    }
    QString storedName(int id) const
    {
        for (const QVariantList& row : storedRows(kMedicines)) {
            if (row[0].toInt() == id)
                return row[2].toString();
        }
        return QStringLiteral("<no row>");
    }
    static void nextUserAction() { QCoreApplication::processEvents(); }
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication application;
    Table* med = nullptr;
};

// A field of every visible row, as a grid reads them.
std::vector<int> gridColumn(const Table& table, int field)
{
    std::vector<int> values;
    for (int position = 0; position < table.recordCount(); ++position)
        values.push_back(table.valueAt(position, field).toInt());
    return values;
}

struct Action {
    const char* name;
    std::function<void(Table& medicines, Table& categories)> run;
};

TEST_F(ServerReconnect, TheNextActionAfterALostConnectionGoesOnWhereTheTableWas)
{
    const Action actions[] = {
        {"FindKey", [](Table& t, Table&) {
             EXPECT_TRUE(t.findKey({31}));
             EXPECT_EQ(t.fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Нурофен"));
         }},
        {"Next", [](Table& t, Table&) {
             t.next();  // by Lek_Id: 20, then 30
             EXPECT_EQ(t.fieldByName(QStringLiteral("Lek_id")).value().toInt(), 30);
             EXPECT_EQ(t.fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Анальгин"));
         }},
        {"a grid's read", [](Table& t, Table&) {
             EXPECT_EQ(gridColumn(t, 0), (std::vector<int>{10, 11, 20, 30, 31}));
         }},
        {"Close", [](Table& t, Table&) {
             t.close();
             EXPECT_FALSE(t.isActive());
             t.open();  // and it opens again
             EXPECT_EQ(t.recordCount(), 5);
         }},
        {"opening another table", [](Table&, Table& categories) {
             categories.open();
             EXPECT_EQ(categories.recordCount(), 3);
         }},
    };
    Table& categories = this->categories();
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        categories.close();
        med->close();
        med->open();
        ASSERT_TRUE(med->findKey({20}));
        nextUserAction();
        dropConnectionOf(kMedicines);
        nextUserAction();
        action.run(*med, categories);
        // The table is held again, by the new connection, for as long as it is open.
        EXPECT_EQ(holders(kMedicines), med->isActive() ? 1 : 0);
        nextUserAction();
    }
}

TEST_F(ServerReconnect, APendingEditSurvivesTheLossAndSavesWithTheChangedFieldCheck)
{
    med->edit();
    med->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Амоксиклав"));
    nextUserAction();
    dropConnectionOf(kMedicines);
    nextUserAction();
    med->post();
    EXPECT_EQ(storedName(20), QStringLiteral("Амоксиклав"));
    EXPECT_EQ(holders(kMedicines), 1);

    // The row as read is compared on the new connection: a change made meanwhile refuses it.
    nextUserAction();
    med->edit();
    med->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Моё"));
    dropConnectionOf(kMedicines);
    admin().exec(QStringLiteral("UPDATE %1 SET \"Nazvan1\" = 'Чужое' WHERE \"Lek_id\" = 20")
                     .arg(alias.server()->qualified(kMedicines)));
    nextUserAction();
    EXPECT_EQ(errorOf([&] { med->post(); }), QStringLiteral("tabLekar: Record was changed by another user"));
    EXPECT_EQ(med->state(), DataSetState::Edit);
    med->cancel();
    EXPECT_EQ(med->fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Чужое"));
}

TEST_F(ServerReconnect, CancelAfterTheLossNeedsNoMessage)
{
    med->edit();
    med->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Черновик"));
    dropConnectionOf(kMedicines);
    nextUserAction();
    med->cancel();
    EXPECT_EQ(med->state(), DataSetState::Browse);
    EXPECT_EQ(med->fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Амоксициллин"));
    EXPECT_EQ(storedName(20), QStringLiteral("Амоксициллин"));
}

TEST_F(ServerReconnect, ATableAnotherWorkstationTookMeanwhileFailsNamingTheHolder)
{
    Table& categories = this->categories();
    categories.open();
    nextUserAction();
    dropConnectionOf(kMedicines);  // the one connection of the alias: both tables' locks go
    ASSERT_EQ(holders(kCategories), 0);
    const auto taker = openStore(kCategories, TableStore::LockMode::Exclusive);  // another connection
    nextUserAction();
    EXPECT_TRUE(med->findKey({10}));  // its own table carries on
    const QString refused = errorOf([&] { categories.first(); (void)categories.fieldByName(QStringLiteral("Kategor")).asString(); });
    EXPECT_TRUE(refused.contains(QStringLiteral("Table is locked by another user ("))) << refused.toStdString();
    categories.close();  // and it closes without the server
    EXPECT_FALSE(categories.isActive());
}

TEST_F(ServerReconnect, AFailedReconnectionIsOneMessageAndTheTablesStillClose)
{
    testsupport::TestServerDatabase database;
    const QString location = database.uri() + QStringLiteral("?schema=apteka");
    engine::PgConnection::open(database.uri())->exec(QStringLiteral("CREATE SCHEMA apteka"));
    {
        const auto where = locateStore(QStringLiteral("rariz5"), location);
        where->create(kMedicines, medicineFields(), {primaryKey(QStringLiteral("Lek_id"))});
        where->open(kMedicines, TableStore::LockMode::Shared)->insertRows(medicineRows());
    }
    Session session(configFor(location), locateStore);
    Table gone(session);
    gone.setName(QStringLiteral("tabLekar"));
    gone.setDatabaseName(QStringLiteral("rariz5"));
    gone.setTableName(kMedicines);
    gone.open();
    ASSERT_TRUE(gone.findKey({20}));
    gone.edit();
    gone.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Несохранённое"));
    nextUserAction();
    database.refuseConnections(true);
    database.dropConnections();
    nextUserAction();
    EngineError::Kind kind = EngineError::Kind::Other;
    const QString message = errorOf([&] {
        try {
            gone.post();
        } catch (const EngineError& error) {
            kind = error.kind();
            throw;
        }
    });
    EXPECT_TRUE(message.contains(QStringLiteral("a new one cannot be made"))) << message.toStdString();
    EXPECT_EQ(int(kind), int(EngineError::Kind::ConnectionLost));
    EXPECT_EQ(gone.state(), DataSetState::Edit);  // the edit is kept
    // Cancel and Close need no server.
    gone.cancel();
    EXPECT_EQ(gone.state(), DataSetState::Browse);
    gone.close();
    EXPECT_FALSE(gone.isActive());
    database.refuseConnections(false);
    nextUserAction();
    gone.open();  // the server back: the next action connects
    EXPECT_TRUE(gone.findKey({20}));
    EXPECT_EQ(gone.fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Амоксициллин"));
    gone.close();
}

}  // namespace
