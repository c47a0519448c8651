#include "EngineFixture.h"
#include "PlainConnection.h"
#include "TestServer.h"
#include "engine/storage/postgres/PgConnection.h"
#include "engine/storage/sqlite/SqliteTableStore.h"

#include <QCoreApplication>
#include <QFile>
#include <functional>

// A store that fails under the table (the server connection gone, a lock or statement timeout,
// a damaged file) is an error at every operation that needs it: never "not found", never no
// rows, never a crash. After the fault, every cursor operation is tried once more (the
// sanitizer build sees any use of a position the failure left behind).

using namespace enginetest;

namespace {

const std::string kNoError = "<no EngineError>";
const char* const kClosedTableExists = "a closed table's existence";

struct Operation {
    const char* name;
    std::function<void(Table& medicines, Table& categories)> run;
};

// Each is asked after FindKey put the cursor on a row of a table whose rows were not read yet,
// as the windows do («Перейти к Lek_Id=», then Next).
const std::vector<Operation>& operations()
{
    static const std::vector<Operation> all = {
        {"FindKey", [](Table& t, Table&) { t.findKey({30}); }},
        {"Locate", [](Table& t, Table&) { t.locate(QStringLiteral("Nazvan1"), QStringLiteral("Нурофен")); }},
        {"Next", [](Table& t, Table&) { t.next(); }},
        {"RecordCount", [](Table& t, Table&) { t.recordCount(); }},
        {"field read", [](Table& t, Table&) { t.fieldByName(QStringLiteral("Nazvan1")).asString(); }},
        {"row of a bookmark", [](Table& t, Table&) { t.bookmarkedRowExists(Bookmark{1}); }},
        {kClosedTableExists, [](Table&, Table& closed) { closed.exists(); }},
    };
    return all;
}

// Every cursor operation once, each followed by the reads a window makes of the row it stands
// on, each failure caught: only a crash or a sanitizer report fails.
void walkEveryOperation(Table& table)
{
    const std::vector<std::function<void()>> moves = {
        [&] { table.next(); },        [&] { table.prior(); },      [&] { table.first(); },
        [&] { table.last(); },        [&] { table.setRecNo(2); },  [&] { table.findKey({10}); },
        [&] { table.refresh(); },     [&] { table.edit(); },       [&] { table.cancel(); },
    };
    const std::vector<std::function<void()>> reads = {
        [&] { table.fieldByName(QStringLiteral("Cena")).asFloat(); }, [&] { table.recNo(); },
        [&] { table.recordCount(); }, [&] { table.valueAt(1, 0); }, [&] { table.currentPosition(); },
        [&] { table.getBookmark(); }, [&] { table.isEmpty(); },
    };
    const auto tryIt = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const EngineError&) {
        }
    };
    for (const auto& move : moves) {
        tryIt(move);
        for (const auto& read : reads)
            tryIt(read);
    }
}

class TableStoreFaults : public EngineFixture {
protected:
    // A session of its own on `location` (the alias's, with libpq options added on a server),
    // the medicines open on the primary key with the cursor put on Lek_id 20 by FindKey.
    // With `rowsRead`, the rows were walked through first, so that the table holds its row list.
    struct Workstation {
        explicit Workstation(const QString& location, bool rowsRead = false)
            : session(configFor(location), locateStore), medicines(session), categories(session)
        {
            for (auto [table, name, file] : {std::tuple{&medicines, "tabLekar", "lek_list.DB"},
                                              std::tuple{&categories, "tabKategor", "kategorii.db"}}) {
                table->setName(QString::fromLatin1(name));
                table->setDatabaseName(QStringLiteral("rariz5"));
                table->setTableName(QString::fromLatin1(file));
            }
            medicines.open();
            if (rowsRead)
                medicines.last();
            EXPECT_TRUE(medicines.findKey({20}));
        }
        Session session;
        Table medicines, categories;
    };

    // The server connections that worked on this test's schema, apart from the fixture's own.
    void terminateTheSchemasConnections()
    {
        testsupport::TestServerSchema& server = *alias.server();
        const QString own = server.connection().exec(QStringLiteral("SELECT pg_backend_pid()::text")).text(0, 0);
        const QString terminated =
            server.connect()
                ->exec(QStringLiteral("SELECT count(pg_terminate_backend(pid))::text FROM pg_stat_activity "
                                      "WHERE datname = current_database() AND pid <> pg_backend_pid() "
                                      "AND pid <> %1 AND strpos(query, '\"%2\"') > 0")
                           .arg(own, server.name()))
                .text(0, 0);
        ASSERT_NE(terminated, QStringLiteral("0"));
    }

    // The schema's connections cut, and the schema renamed meanwhile, so that a new connection
    // cannot put things right either: a reconnection finds no tables. Named back when this goes.
    class SchemaCutOff {
    public:
        explicit SchemaCutOff(TableStoreFaults& test) : server_(*test.alias.server())
        {
            test.terminateTheSchemasConnections();
            rename(server_.name(), server_.name() + QStringLiteral("_gone"));
        }
        ~SchemaCutOff() { rename(server_.name() + QStringLiteral("_gone"), server_.name()); }

    private:
        void rename(const QString& from, const QString& to)
        {
            PgConnection& connection = server_.connection();
            connection.exec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2")
                                .arg(connection.quoteIdentifier(from), connection.quoteIdentifier(to)));
        }
        testsupport::TestServerSchema& server_;
    };

    // Another connection holding the medicines' table so that no one reads it until released.
    std::unique_ptr<PgConnection> lockTheMedicines()
    {
        testsupport::TestServerSchema& server = *alias.server();
        auto holder = server.connect();
        const QString table = holder->exec(QStringLiteral("SELECT format('%I.%I', schemaname, tablename) FROM pg_tables "
                                                          "WHERE schemaname = '%1' AND tablename ILIKE 'lek_list%'")
                                               .arg(server.name()))
                                  .text(0, 0);
        holder->exec(QStringLiteral("BEGIN"));
        holder->exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
        return holder;
    }

    void SetUp() override
    {
        createCategories();
        createMedicines(false);
    }

    // The next click: what the table read in the previous one is asked about again.
    static void nextUserAction() { QCoreApplication::processEvents(); }
    int argc = 1;
    char name[13] = "engine_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
};

TEST_F(TableStoreFaults, AConnectionCutOffBeyondRepairIsAnErrorAtEveryOperation)
{
    if (alias.isFolder())
        GTEST_SKIP() << "a server's connection";
    for (const bool rowsRead : {false, true}) {
        SCOPED_TRACE(rowsRead ? "the rows read before" : "the rows not read yet");
        for (const Operation& operation : operations()) {
            SCOPED_TRACE(operation.name);
            Workstation workstation(aliasLocation(), rowsRead);
            SchemaCutOff cutOff(*this);
            nextUserAction();
            EXPECT_NE(errorOf([&] { operation.run(workstation.medicines, workstation.categories); }).toStdString(),
                      kNoError);
            walkEveryOperation(workstation.medicines);
        }
    }
}

// The connection stays: the table's first read of its rows runs into a lock held elsewhere and
// the server's lock timeout. The rows are then read at the next use, once the lock went.
TEST_F(TableStoreFaults, ALockTimeoutOnTheFirstReadOfTheRowsIsAnErrorAndTheRowsComeBack)
{
    if (alias.isFolder())
        GTEST_SKIP() << "a server's lock timeout";
    const QString location = aliasLocation() + QStringLiteral("&options=-c%20lock_timeout%3D20");
    for (const Operation& operation : operations()) {
        if (operation.name == kClosedTableExists)
            continue;  // asks the server's catalog, which the lock does not hold
        SCOPED_TRACE(operation.name);
        Workstation workstation(location);
        auto holder = lockTheMedicines();
        nextUserAction();
        EXPECT_NE(errorOf([&] { operation.run(workstation.medicines, workstation.categories); }).toStdString(), kNoError);
        walkEveryOperation(workstation.medicines);
        holder->exec(QStringLiteral("ROLLBACK"));

        Table& medicines = workstation.medicines;
        medicines.first();
        EXPECT_EQ(medicines.recordCount(), 5);
        EXPECT_EQ(column(medicines, 0), (std::vector<int>{10, 11, 20, 30, 31}));
        EXPECT_TRUE(medicines.findKey({31}));
        EXPECT_EQ(medicines.fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Нурофен"));
    }
}

// A master's move re-reads its detail's rows where nothing may throw (inside the master's
// move): while they cannot be read (the detail's table locked elsewhere past the wait) the
// detail shows none, and its next count, move or search is the error, not an empty table,
// until the rows can be read again.
TEST_F(TableStoreFaults, ADetailWhoseRowsCannotBeReadAfterTheMastersMoveIsAnErrorUntilTheyCan)
{
    startAfresh();
    createCategories();
    createMedicines(true);
    struct ShortBusyWait {
        ShortBusyWait() { SqliteTableStore::busyTimeout = 20; }
        ~ShortBusyWait() { SqliteTableStore::busyTimeout = 5000; }
    } shortWait;
    Session own(configFor(alias.isFolder() ? aliasLocation()
                                           : aliasLocation() + QStringLiteral("&options=-c%20lock_timeout%3D20")),
                locateStore);
    Table categories(own), medicines(own);
    categories.setName(QStringLiteral("tabKategor"));
    medicines.setName(QStringLiteral("tabLekar"));
    for (Table* table : {&categories, &medicines})
        table->setDatabaseName(QStringLiteral("rariz5"));
    categories.setTableName(QStringLiteral("kategorii.db"));
    medicines.setTableName(QStringLiteral("lek_list.DB"));
    DataSource& categorySource = sourceOf(categories);
    medicines.setIndexName(QStringLiteral("kat"));
    medicines.setMasterSource(&categorySource);
    medicines.setMasterFields(QStringLiteral("Id_kategor"));
    categories.open();
    medicines.open();
    ASSERT_EQ(column(medicines, 0), (std::vector<int>{10, 11}));

    std::unique_ptr<PlainConnection> folderHolder;
    std::unique_ptr<PgConnection> serverHolder;
    if (alias.isFolder()) {
        folderHolder = std::make_unique<PlainConnection>(pathOf(QStringLiteral("lek_list.DB")));
        folderHolder->exec("BEGIN EXCLUSIVE");
    } else {
        serverHolder = lockTheMedicines();
    }
    nextUserAction();
    categories.next();
    const std::vector<std::pair<const char*, std::function<void()>>> uses = {
        {"RecordCount", [&] { medicines.recordCount(); }},
        {"Next", [&] { medicines.next(); }},
        {"FindKey", [&] { medicines.findKey({2}); }},
    };
    for (const auto& [what, use] : uses) {
        SCOPED_TRACE(what);
        EXPECT_NE(errorOf(use).toStdString(), kNoError);
    }
    walkEveryOperation(medicines);

    if (folderHolder)
        folderHolder->exec("ROLLBACK");
    else
        serverHolder->exec(QStringLiteral("ROLLBACK"));
    nextUserAction();
    EXPECT_EQ(medicines.recordCount(), 1);
    EXPECT_EQ(currentInt(medicines, "Lek_id"), 20);
}

// On a folder what can fail under an open table is its file: damaged (here overwritten, as a
// disk fault or another program might leave it).
TEST_F(TableStoreFaults, ADamagedTableFileIsAnErrorAtEveryOperation)
{
    REQUIRE_FOLDER_ALIAS();
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.name);
        startAfresh();
        createCategories();
        createMedicines(false);
        Workstation workstation(aliasLocation());
        for (const char* name : {"lek_list.DB", "kategorii.db"}) {
            QFile file(pathOf(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            file.write(QByteArray(size, '\x5a'));
        }
        nextUserAction();
        if (operation.name == kClosedTableExists) {
            EXPECT_TRUE(workstation.categories.exists());  // its file is there, damaged or not
            continue;
        }
        EXPECT_NE(errorOf([&] { operation.run(workstation.medicines, workstation.categories); }).toStdString(), kNoError);
        walkEveryOperation(workstation.medicines);
    }
}

}  // namespace
