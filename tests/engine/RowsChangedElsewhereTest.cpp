#include "EngineFixture.h"
#include "OtherCopy.h"
#include "PlainConnection.h"
#include "TestServer.h"
#include "engine/storage/postgres/PgChangeLog.h"
#include "engine/storage/postgres/PgConnection.h"
#include "engine/storage/sqlite/SqliteChangeLog.h"

#include <QCoreApplication>
#include <functional>

using namespace enginetest;

// Rows another workstation (the table_editor helper, a process of its own) inserts or deletes
// show at this one's next action, at the cost of the rows changed: no ordered pass.

namespace {

class RowsChangedElsewhere : public EngineFixture {
protected:
    RowsChangedElsewhere() : application(argc, argv) {}

    void SetUp() override
    {
        createCategories();
        createMedicines();  // 10, 11 (category 1), 20 (2), 30, 31 (3)
    }

    void otherOpens()
    {
        ASSERT_EQ(other(QStringLiteral("open %1 lek_list.DB tabLekar").arg(aliasLocation())), QStringLiteral("ok"));
    }
    void otherInserts(int id, int category, double price)
    {
        for (const QString& command : {QStringLiteral("insert"), QStringLiteral("setint Lek_id %1").arg(id),
                                       QStringLiteral("setint Id_kategor %1").arg(category),
                                       QStringLiteral("settext Nazvan1 Новое %1").arg(id),
                                       QStringLiteral("settext Cena %1").arg(price), QStringLiteral("post")})
            ASSERT_EQ(other(command), QStringLiteral("ok")) << command.toStdString();
    }
    void otherDeletes(int id)
    {
        ASSERT_EQ(other(QStringLiteral("locate Lek_id %1").arg(id)), QStringLiteral("ok true"));
        ASSERT_EQ(other(QStringLiteral("delete")), QStringLiteral("ok"));
    }
    // The user's action ends: the next one asks again.
    static void nextUserAction() { QCoreApplication::processEvents(); }

    // Past the engine, as another program would: SQL on the table file or the server's schema.
    void runPastTheEngine(const QString& folderSql, const QString& serverSql)
    {
        if (alias.isFolder())
            PlainConnection(pathOf(QStringLiteral("lek_list.DB"))).exec(folderSql.toUtf8().constData());
        else
            alias.server()->connection().exec(serverSql.arg(alias.server()->name()));
    }
    // The change log taken out of the table, as a table made before it or by hand.
    void removeTheLog()
    {
        runPastTheEngine(QStringLiteral("DROP TRIGGER \"log$insert\"; DROP TRIGGER \"log$update\"; "
                                        "DROP TRIGGER \"log$delete\"; DROP TRIGGER \"log$prune\"; "
                                        "DROP TABLE changed_rows; DELETE FROM meta WHERE key = 'changes_from'"),
                         QStringLiteral("DROP TABLE \"%1\".\"lorvak$changes\", \"%1\".\"lorvak$changes_at\"; "
                                        "DROP FUNCTION \"%1\".\"lorvak$changed$log\"() CASCADE"));
    }

    int argc = 1;
    char name[13] = "engine_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application;
    OtherCopy other;
};

// The other inserts 12 (category 1, 50) and 25 (category 2, 500) and deletes a row; this one's
// next Next, Locate, FindKey, RecNo, count and grid read see the rows as they are now, whatever
// order, range and filter it shows them in, and none of them re-reads the rows.
TEST_F(RowsChangedElsewhere, InsertedAndDeletedRowsShowAtTheNextAction)
{
    struct Case {
        const char* what;
        const char* index;
        bool linked;  // to category 1
        const char* filter;
        int deleted;
        std::vector<int> shown;  // afterwards; the cursor stood on 11
    };
    const Case cases[] = {
        {"the primary key", "", false, "", 20, {10, 11, 12, 25, 30, 31}},
        {"the index kat, descending", "kat", false, "", 20, {30, 31, 25, 10, 11, 12}},
        {"the medicines of category 1", "kat", true, "", 10, {11, 12}},
        {"a filter on the price", "", false, "Cena < 100", 30, {10, 11, 12}},
    };
    using Probe = std::function<void(Table&, const Case&)>;
    const std::pair<const char*, Probe> probes[] = {
        {"Next", [](Table& tab, const Case&) {
             tab.next();
             EXPECT_EQ(currentInt(tab, "Lek_id"), 12);
         }},
        {"Locate", [](Table& tab, const Case& c) {
             EXPECT_TRUE(tab.locate(QStringLiteral("Lek_id"), 12));
             EXPECT_EQ(currentInt(tab, "Lek_id"), 12);
             EXPECT_FALSE(tab.locate(QStringLiteral("Lek_id"), c.deleted));
         }},
        {"FindKey on the primary key", [](Table& tab, const Case& c) {
             if (QByteArray(c.index).isEmpty()) {
                 EXPECT_TRUE(tab.findKey({12}));
                 EXPECT_EQ(tab.recNo(), 3);
                 EXPECT_FALSE(tab.findKey({c.deleted}));
             }
         }},
        {"RecNo", [](Table& tab, const Case& c) {
             tab.setRecNo(int(c.shown.size()));
             EXPECT_EQ(currentInt(tab, "Lek_id"), c.shown.back());
             EXPECT_EQ(tab.recNo(), int(c.shown.size()));
         }},
        {"RecordCount and a grid's reads", [](Table& tab, const Case& c) {
             EXPECT_EQ(tab.recordCount(), int(c.shown.size()));
             EXPECT_EQ(column(tab, 0), c.shown);
             std::vector<int> readAtOnce(c.shown.size());
             tab.readVisibleRows({0}, [&](int position, const QVariantList& values) {
                 readAtOnce[size_t(position)] = values[0].toInt();
             });
             EXPECT_EQ(readAtOnce, c.shown);
         }},
    };
    for (const Case& c : cases) {
        for (const auto& [probeName, probe] : probes) {
            SCOPED_TRACE(std::string(c.what) + ", " + probeName);
            startAfresh();
            createCategories();
            createMedicines();
            Table& master = categories();
            Table& tab = medicines();
            tab.setIndexName(QLatin1String(c.index));
            if (c.linked) {
                tab.setMasterSource(&sourceOf(master));
                tab.setMasterFields(QStringLiteral("Id_kategor"));
                master.open();
                ASSERT_TRUE(master.findKey({1}));
            }
            tab.setFilter(QLatin1String(c.filter));
            tab.setFiltered(true);
            tab.open();
            ASSERT_TRUE(tab.locate(QStringLiteral("Lek_id"), 11));
            tab.recordCount();  // the list read, as a grid showing it reads it

            otherOpens();
            otherInserts(12, 1, 50);
            otherInserts(25, 2, 500);
            otherDeletes(c.deleted);
            nextUserAction();
            const quint64 passes = TableStore::passesMade();
            probe(tab, c);
            EXPECT_EQ(TableStore::passesMade(), passes) << "the rows were read again";
            ASSERT_EQ(other(QStringLiteral("close")), QStringLiteral("ok"));
            tab.close();
            master.close();
        }
    }
}

// A detail takes in the rows of the range it shows now: after its master moved, rows the other
// inserts into the new category are placed and those of the old one stay out.
TEST_F(RowsChangedElsewhere, ADetailTakesInTheRowsOfTheRangeItShowsNow)
{
    Table& master = categories();
    Table& tab = medicines();
    tab.setIndexName(QStringLiteral("kat"));
    tab.setMasterSource(&sourceOf(master));
    tab.setMasterFields(QStringLiteral("Id_kategor"));
    master.open();
    ASSERT_TRUE(master.findKey({1}));
    tab.open();
    tab.recordCount();  // the list read, so that both changes are taken in from the log
    otherOpens();
    otherInserts(12, 1, 50);
    nextUserAction();
    EXPECT_EQ(column(tab, 0), (std::vector<int>{10, 11, 12}));

    ASSERT_TRUE(master.findKey({2}));
    EXPECT_EQ(column(tab, 0), (std::vector<int>{20}));
    otherInserts(26, 2, 60);
    otherInserts(13, 1, 70);
    nextUserAction();
    const quint64 passes = TableStore::passesMade();
    EXPECT_EQ(tab.recordCount(), 2);
    EXPECT_EQ(column(tab, 0), (std::vector<int>{20, 26}));
    EXPECT_EQ(TableStore::passesMade(), passes) << "the rows were read again";
    ASSERT_EQ(other(QStringLiteral("close")), QStringLiteral("ok"));
}

// A row the other saves twice (inserted, then its price changed) and one it changes twice
// show once each, at their places.
TEST_F(RowsChangedElsewhere, ARowSavedTwiceElsewhereShowsOnce)
{
    Table& tab = medicines();
    tab.open();
    tab.recordCount();
    otherOpens();
    otherInserts(12, 1, 50);
    const auto saves = [&](int id, const char* price) {
        ASSERT_EQ(other(QStringLiteral("locate Lek_id %1").arg(id)), QStringLiteral("ok true"));
        for (const QString& command : {QStringLiteral("edit"), QStringLiteral("settext Cena %1").arg(QLatin1String(price)),
                                       QStringLiteral("post")})
            ASSERT_EQ(other(command), QStringLiteral("ok")) << command.toStdString();
    };
    saves(12, "55");
    saves(30, "1");
    saves(30, "2");
    nextUserAction();
    const quint64 passes = TableStore::passesMade();
    EXPECT_EQ(tab.recordCount(), 6);
    EXPECT_EQ(column(tab, 0), (std::vector<int>{10, 11, 12, 20, 30, 31}));
    EXPECT_EQ(TableStore::passesMade(), passes) << "the rows were read again";
    ASSERT_EQ(other(QStringLiteral("close")), QStringLiteral("ok"));
}

// The cursor on a row the other deleted moves as after a Delete: to the row that followed,
// to the one before when it was the last, and onto no row when none is left.
TEST_F(RowsChangedElsewhere, TheCursorOnARowDeletedElsewhereMovesAsAfterADelete)
{
    struct Case {
        const char* what;
        bool linked;  // to category 2, which has 20 alone
        int standingOn;
        int landsOn;  // 0: no row
        int recNo;
        bool listRead = true;  // else only the row found and its values were read
    };
    const Case cases[] = {
        {"a row in the middle: the following one", false, 20, 30, 3},
        {"the last row: the one before", false, 31, 30, 4},
        {"the only row of the range: none", true, 20, 0, 0},
        {"a row found before the rows were read: the following one", false, 20, 30, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        createCategories();
        createMedicines();
        Table& master = categories();
        Table& tab = medicines();
        if (c.linked) {
            tab.setIndexName(QStringLiteral("kat"));
            tab.setMasterSource(&sourceOf(master));
            tab.setMasterFields(QStringLiteral("Id_kategor"));
            master.open();
            ASSERT_TRUE(master.findKey({2}));
        }
        tab.open();
        ASSERT_TRUE(tab.locate(QStringLiteral("Lek_id"), c.standingOn));
        if (c.listRead)
            tab.recordCount();
        else
            ASSERT_EQ(currentInt(tab, "Lek_id"), c.standingOn);

        otherOpens();
        otherDeletes(c.standingOn);
        nextUserAction();
        EXPECT_EQ(tab.recNo(), c.recNo);
        if (c.landsOn) {
            EXPECT_EQ(currentInt(tab, "Lek_id"), c.landsOn);
            EXPECT_FALSE(tab.bof() && tab.eof());
        } else {
            EXPECT_TRUE(tab.isEmpty());
            EXPECT_TRUE(tab.bof() && tab.eof());
        }
        ASSERT_EQ(other(QStringLiteral("close")), QStringLiteral("ok"));
        tab.close();
        master.close();
    }
}

// More changes than the log keeps since this one read its rows (the same row saved again and
// again: one row changed, many entries): the log is pruned as it goes, and this one, whose
// mark it no longer reaches, reads its rows again once, with the row inserted among them.
TEST_F(RowsChangedElsewhere, AReaderTheLogNoLongerReachesReadsItsRowsAgain)
{
    Table& tab = medicines();
    tab.open();
    ASSERT_TRUE(tab.locate(QStringLiteral("Lek_id"), 30));
    tab.recordCount();
    otherOpens();
    otherInserts(12, 1, 50);
    const int saves = alias.isFolder() ? SqliteChangeLog::kKept + 600 : PgChangeLog::kKept + 40;
    QString updates = QStringLiteral("BEGIN;");
    for (int i = 0; i < saves; ++i)
        updates += QStringLiteral("UPDATE data SET Cena = Cena + 1 WHERE Lek_id = 10;");
    runPastTheEngine(updates + QStringLiteral("COMMIT;"),
                     QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP UPDATE \"%2\".\"lek_list.DB\" "
                                    "SET \"Cena\" = \"Cena\" + 1 WHERE \"Lek_id\" = 10; END LOOP; END $$")
                         .arg(saves)
                         .replace(QStringLiteral("%2"), QStringLiteral("%1")));
    nextUserAction();
    const quint64 passes = TableStore::passesMade();
    EXPECT_EQ(column(tab, 0), (std::vector<int>{10, 11, 12, 20, 30, 31}));
    EXPECT_EQ(TableStore::passesMade(), passes + 1);
    EXPECT_EQ(currentInt(tab, "Lek_id"), 30);
    EXPECT_EQ(tab.valueAt(0, 3).toDouble(), 5.5 + saves);

    // The log stays short, whoever writes.
    const int kept = alias.isFolder() ? SqliteChangeLog::kKept + 256 : PgChangeLog::kKept + 16;
    int entries = 0;
    if (alias.isFolder()) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(pathOf(QStringLiteral("lek_list.DB"))).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM changed_rows", -1, &count, nullptr);
        sqlite3_step(count);
        entries = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        sqlite3_close(db);
    } else {
        entries = alias.server()
                      ->connection()
                      .exec(QStringLiteral("SELECT count(*)::text FROM \"%1\".\"lorvak$changes\"").arg(alias.server()->name()))
                      .text(0, 0)
                      .toInt();
    }
    EXPECT_GT(entries, 0);
    EXPECT_LE(entries, kept);
}

// More rows changed at once than are worth placing one by one (an import elsewhere): the rows
// are read again, once.
TEST_F(RowsChangedElsewhere, ManyRowsChangedAtOnceAreReadAgainInOnePass)
{
    Table& tab = medicines();
    tab.open();
    ASSERT_TRUE(tab.locate(QStringLiteral("Lek_id"), 30));
    tab.recordCount();
    std::vector<QVariantList> imported;
    for (int id = 1000; id < 1300; ++id)
        imported.push_back({id, 1, QStringLiteral("Импорт"), 1.0});
    openStore(QStringLiteral("lek_list.DB"))->insertRows(imported);
    nextUserAction();
    const quint64 passes = TableStore::passesMade();
    EXPECT_EQ(tab.recordCount(), 305);
    EXPECT_EQ(TableStore::passesMade(), passes + 1);
    EXPECT_EQ(currentInt(tab, "Lek_id"), 30);
    EXPECT_EQ(tab.recNo(), 4);
}

// A table made before the change log (or one whose log was taken away): an opening that may
// add it adds it, and the other's rows then show without a re-read. A table left without
// one while this one has it open: its rows are read again at each change, and still show.
TEST_F(RowsChangedElsewhere, ATableWithoutTheLogGetsItAtTheOpeningOrIsReadAgain)
{
    removeTheLog();
    Table& tab = medicines();
    tab.open();  // adds the log
    tab.recordCount();
    otherOpens();
    otherInserts(12, 1, 50);
    nextUserAction();
    quint64 passes = TableStore::passesMade();
    EXPECT_EQ(column(tab, 0), (std::vector<int>{10, 11, 12, 20, 30, 31}));
    EXPECT_EQ(TableStore::passesMade(), passes);

    removeTheLog();
    otherInserts(13, 1, 50);
    nextUserAction();
    passes = TableStore::passesMade();
    EXPECT_EQ(column(tab, 0), (std::vector<int>{10, 11, 12, 13, 20, 30, 31}));
    EXPECT_EQ(TableStore::passesMade(), passes + 1);
    otherDeletes(20);
    nextUserAction();
    EXPECT_EQ(column(tab, 0), (std::vector<int>{10, 11, 12, 13, 30, 31}));
}

}  // namespace
