// What a server table's common actions cost on the wire, counted (not timed): its opening, a
// second opening on the same connection, and a single insert, update or delete, each with its
// BEGIN and COMMIT. A change that adds round trips to them fails here.
#include "StoreFixture.h"

#include "engine/ServerRoundTrips.h"
#include "engine/Stores.h"
#include "engine/dataset/Database.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"

#include <functional>

using namespace engine;

namespace {

using Mode = TableStore::LockMode;

const QString kTable = QStringLiteral("lek_list.DB");

ServerRoundTrips countOf(const std::function<void()>& action)
{
    const ServerRoundTrips before = serverRoundTrips();
    action();
    return serverRoundTrips() - before;
}

std::uint64_t callsOf(const std::function<void()>& action)
{
    const ServerRoundTrips counted = countOf(action);
    EXPECT_EQ(counted.connections, 0u) << "an action connected anew";
    return counted.calls;
}

class PgStoreRoundTrips : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        schema = store();
        schema->create(kTable,
                       {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true},
                        {QStringLiteral("Nazvan1"), FieldType::Text, 30, false}},
                       {{QString(), QStringLiteral("Lek_id"), IndexOption::Primary}},
                       {{10, QStringLiteral("Аскорбинка")}}, QString(), TableStore::HashCost::Minimal);
    }

    std::unique_ptr<PgSchema> schema;
};

}  // namespace

TEST_F(PgStoreRoundTrips, AnOpeningAndASecondOneOnTheSameConnection)
{
    std::unique_ptr<TableStore> table;
    const std::uint64_t first = callsOf([&] { table = schema->open(kTable, Mode::Shared); });
    const std::uint64_t closing = callsOf([&] { table.reset(); });
    const std::uint64_t second = callsOf([&] { table = schema->open(kTable, Mode::Shared); });
    std::unique_ptr<TableStore> beside;
    const std::uint64_t besideIt = callsOf([&] { beside = schema->open(kTable, Mode::Shared); });
    // The lock's try with the catalogs' facts, then the metadata with the change log's mark;
    // once the connection knows the schema for the program's, all of it in one.
    EXPECT_EQ(first, 2u);    // the fixture's connection made the table, and opened nothing
    EXPECT_EQ(closing, 1u);  // the unlock
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(besideIt, 1u);

    // Another connection that has opened nothing yet: two.
    const std::unique_ptr<PgSchema> fresh = store();
    std::unique_ptr<TableStore> onFresh;
    EXPECT_EQ(callsOf([&] { onFresh = fresh->open(kTable, Mode::Shared); }), 2u);
}

TEST_F(PgStoreRoundTrips, ASingleWriteIsOneRoundTripWithItsBeginAndCommit)
{
    const std::unique_ptr<TableStore> table = schema->open(kTable, Mode::Shared);
    const qint64 existing = table->selectRowIds({}).front();
    // Each statement's shape once, so that below only the writes' own round trips count.
    qint64 added = table->insertRow({11, QStringLiteral("Ревит")});
    table->updateRow(added, {{1, QStringLiteral("Ревит-2")}});
    table->deleteRow(added);

    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"insert", [&] { added = table->insertRow({12, QStringLiteral("Витамин")}); }},
        {"update", [&] { table->updateRow(existing, {{1, QStringLiteral("Аскорбинка-2")}}); }},
        {"delete", [&] { table->deleteRow(added); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(callsOf(c.write), 1u);
    }
    // Refused by the server: its transaction rolled back in a round trip of its own.
    EXPECT_EQ(callsOf([&] { EXPECT_ANY_THROW(table->insertRow({10, QStringLiteral("Дубль")})); }), 2u);
    EXPECT_EQ(table->rowCount(), 1);
}

// A window closes the session when it goes; the next window's opening of the same alias uses
// the connection its Database kept: nothing connected or prepared again.
TEST_F(PgStoreRoundTrips, AWindowsSecondOpeningUsesTheKeptConnection)
{
    EngineConfig config;
    config.addAlias(QStringLiteral("apteka"), aliasLocation());
    config.addAlias(QStringLiteral("sklad"), aliasLocation());
    Session session(config, locateStore);
    Database database(session);
    database.setAliasName(QStringLiteral("apteka"));
    database.setDatabaseName(QStringLiteral("apteka"));
    Table table(session);
    table.setDatabaseName(QStringLiteral("apteka"));
    table.setTableName(kTable);

    const ServerRoundTrips first = countOf([&] { table.open(); });
    session.close();
    const ServerRoundTrips second = countOf([&] { table.open(); });
    EXPECT_EQ(first.connections, 1u);
    EXPECT_EQ(second.connections, 0u);
    // The table's opening (1) and the dataset's first reads: fewer is welcome, more is not.
    EXPECT_LE(second.calls, 4u);

    // Another alias picked: the kept connection goes, and the next opening connects anew.
    session.close();
    database.setAliasName(QStringLiteral("sklad"));
    database.setDatabaseName(QStringLiteral("sklad"));
    table.setDatabaseName(QStringLiteral("sklad"));
    EXPECT_EQ(countOf([&] { table.open(); }).connections, 1u);
}
