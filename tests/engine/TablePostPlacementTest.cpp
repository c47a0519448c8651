#include "EngineFixture.h"
#include "PlainConnection.h"
#include "engine/ServerRoundTrips.h"
#include "engine/storage/sqlite/SqliteTableStore.h"

#include <functional>

using namespace enginetest;

// Post puts a saved row into the row list at its place instead of re-reading the list: after
// every insertion or key change the list must be exactly what a fresh re-read gives, in
// every kind of order (ties broken by row id, nulls, case-insensitive and descending text,
// money), and the cursor must be on the saved row, or nearby when it no longer shows.

namespace {

QVariant none() { return {}; }

// Ties, a null name, names differing only in case, a negative price.
std::vector<QVariantList> placementRows()
{
    return {
        {30, 3, QStringLiteral("Анальгин"), 12.5},    {10, 1, QStringLiteral("аскорбинка"), 5.5},
        {20, 2, QStringLiteral("Амоксициллин"), 120.0}, {11, 1, QStringLiteral("Ревит"), 0.5},
        {31, 3, none(), 250.0},                        {12, 1, QStringLiteral("АСКОРБИНКА"), -3.25},
        {21, 2, QStringLiteral("ёж"), 7.0},
    };
}

class TablePostPlacement : public EngineFixture {
public:
    void create(bool withIndexes)
    {
        IndexDefList indexes;
        if (withIndexes) {
            indexes = {primaryKey(QStringLiteral("Lek_id")),
                       katIndex(),  // descending
                       {QStringLiteral("name"), QStringLiteral("Nazvan1"), IndexOption::CaseInsensitive},
                       {QStringLiteral("nameDesc"), QStringLiteral("Nazvan1"), IndexOption::Descending},
                       {QStringLiteral("price"), QStringLiteral("Cena"), {}}};
        }
        createFile(QStringLiteral("lek_list.DB"), medicineFields(), indexes, placementRows());
    }

    // The keys as the list shows them, and as a re-read shows them; the cursor stays put.
    static std::vector<int> shown(Table& table) { return column(table, 0); }
    static std::vector<int> reread(Table& table)
    {
        const Bookmark current = table.getBookmark();
        table.refresh();
        std::vector<int> keys = shown(table);
        if (!current.isEmpty())
            table.gotoBookmark(current);
        return keys;
    }
};

TEST_F(TablePostPlacement, ASavedRowLandsWhereAReReadPutsIt)
{
    struct Case {
        const char* what;
        bool withIndexes;
        const char* index;   // empty: the primary key (or row id order without indexes)
        const char* filter;  // empty: none
        int editKey;         // 0: insert `values`; else edit the row with this Lek_id
        QVariantList values;  // Lek_id, Id_kategor, Nazvan1, Cena (null: unchanged when editing)
        bool stillShown;
    };
    const QString tie = QStringLiteral("Аскорбинка");
    const std::vector<Case> cases = {
        {"primary key, in the middle", true, "", "", 0, {15, 1, tie, 1.0}, true},
        {"primary key, first", true, "", "", 0, {1, 1, tie, 1.0}, true},
        {"primary key, last", true, "", "", 0, {99, 1, tie, 1.0}, true},
        {"descending index, tie goes after the older rows", true, "kat", "", 0, {40, 1, tie, 1.0}, true},
        {"descending index, first group", true, "kat", "", 0, {41, 3, tie, 1.0}, true},
        {"case-insensitive text, ties with two names", true, "name", "", 0, {42, 2, tie, 1.0}, true},
        {"case-insensitive text, null name first", true, "name", "", 0, {43, 2, none(), 1.0}, true},
        {"descending text, null name last", true, "nameDesc", "", 0, {44, 2, none(), 1.0}, true},
        {"descending text, е and ё", true, "nameDesc", "", 0, {45, 2, QStringLiteral("еж"), 1.0}, true},
        {"money, negative first", true, "price", "", 0, {46, 2, tie, -10.0}, true},
        {"money, tie with 7", true, "price", "", 0, {47, 2, tie, 7.0}, true},
        {"row id order, no indexes", false, "", "", 0, {1, 1, tie, 1.0}, true},
        {"filtered, passes", true, "", "Cena > 6", 0, {16, 1, tie, 8.0}, true},
        {"filtered, filtered out", true, "", "Cena > 6", 0, {17, 1, tie, 2.0}, false},
        {"edit moves the row forward", true, "", "", 10, {25, none(), none(), none()}, true},
        {"edit moves the row to the front", true, "", "", 31, {5, none(), none(), none()}, true},
        {"edit of the descending key", true, "kat", "", 11, {none(), 3, none(), none()}, true},
        {"edit of a name under the text index", true, "name", "", 20, {none(), none(), QStringLiteral("я"), none()}, true},
        {"edit of the price leaves the filter", true, "", "Cena > 6", 20, {none(), none(), none(), 1.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        create(c.withIndexes);
        Table& tab = medicines();
        if (*c.index)
            tab.setIndexName(QString::fromLatin1(c.index));
        if (*c.filter) {
            tab.setFilter(QString::fromUtf8(c.filter));
            tab.setFiltered(true);
        }
        tab.open();
        tab.setRecNo(3);
        int oldPosition = tab.currentPosition();
        if (c.editKey) {
            ASSERT_TRUE(tab.locate(QStringLiteral("Lek_id"), c.editKey));
            oldPosition = tab.currentPosition();
            tab.edit();
        } else {
            tab.insert();
        }
        for (int i = 0; i < c.values.size(); ++i) {
            if (!c.values[i].isNull() || !c.editKey)
                tab.field(i).setValue(c.values[i]);
        }
        tab.post();

        const int savedKey = c.values[0].isNull() ? c.editKey : c.values[0].toInt();
        const std::vector<int> keys = shown(tab);
        const bool found = std::find(keys.begin(), keys.end(), savedKey) != keys.end();
        EXPECT_EQ(found, c.stillShown);
        if (c.stillShown)
            EXPECT_EQ(tab.fieldByName(QStringLiteral("Lek_id")).asInteger(), savedKey);
        else
            EXPECT_EQ(tab.currentPosition(), std::min(oldPosition, int(keys.size()) - 1));
        EXPECT_EQ(keys, reread(tab));
        tab.close();
    }
}

// The same among many rows, where the saved row's place is searched for over many more rows
// than one read brings (a server's store then reads the keys of many rows at a time): at the
// front, the end and between two rows of equal keys, under every kind of index.
TEST_F(TablePostPlacement, ASavedRowLandsWhereAReReadPutsItAmongManyRows)
{
    std::vector<QVariantList> rows;
    for (int key = 1; key <= 400; ++key) {
        const QVariant name = key % 37 == 0 ? none() : QVariant(QStringLiteral("Лекарство %1").arg(key % 50, 3, 10, QChar(u'0')));
        rows.push_back({key * 2, key % 9, name, double(key % 61) + 0.25});
    }
    createFile(QStringLiteral("lek_list.DB"), medicineFields(),
               {primaryKey(QStringLiteral("Lek_id")), katIndex(),
                {QStringLiteral("name"), QStringLiteral("Nazvan1"), IndexOption::CaseInsensitive},
                {QStringLiteral("nameDesc"), QStringLiteral("Nazvan1"), IndexOption::Descending},
                {QStringLiteral("price"), QStringLiteral("Cena"), {}}},
               rows);
    struct Case {
        const char* what;
        int editKey;  // 0: a new row
        QVariantList values;
    };
    const QVariant keep;
    const Case cases[] = {
        {"a new row in the middle", 0, {401, 4, QStringLiteral("Лекарство 025"), 30.25}},
        {"a new row at the front", 0, {-1, 8, QStringLiteral("А"), -1.0}},
        {"a new row at the end", 0, {999, 0, QStringLiteral("Яд"), 100.0}},
        {"an edited key to the front", 500, {-2, keep, keep, keep}},
        {"an edited row between equal keys", 302, {keep, 3, QStringLiteral("Лекарство 010"), 10.25}},
        {"an edited row to the end", 20, {998, 0, QStringLiteral("Яя"), 99.0}},
    };
    Table& tab = medicines();
    for (const char* index : {"", "kat", "name", "nameDesc", "price"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(index) + ": " + c.what);
            tab.setIndexName(QString::fromLatin1(index));
            tab.open();
            if (c.editKey) {
                ASSERT_TRUE(tab.locate(QStringLiteral("Lek_id"), c.editKey));
                tab.edit();
            } else {
                tab.insert();
            }
            for (int i = 0; i < c.values.size(); ++i) {
                if (!c.values[i].isNull())
                    tab.field(i).setValue(c.values[i]);
            }
            tab.post();
            const std::vector<int> keys = shown(tab);
            EXPECT_EQ(tab.fieldByName(QStringLiteral("Lek_id")).asInteger(),
                      c.values[0].isNull() ? c.editKey : c.values[0].toInt());
            EXPECT_EQ(keys, reread(tab));
            // Back as it was, for the next index.
            if (c.editKey) {
                tab.edit();
                tab.field(0).setValue(c.editKey);
                tab.post();
            } else {
                tab.deleteRecord();
            }
            tab.close();
        }
    }
}

// On a server the saved row's place is found in one statement (the row that follows it),
// not by reading keys over the rows: a save that moves a row among 2,000 costs what the save
// itself does and one read more (a search by keys: some six). The first save prepares its
// statements; the next ones are counted.
TEST_F(TablePostPlacement, ASavedRowIsPlacedInOneReadOnAServer)
{
    std::vector<QVariantList> rows;
    for (int key = 1; key <= 2000; ++key)
        rows.push_back({key * 2, key % 9, QStringLiteral("Лекарство %1").arg(key, 4, 10, QChar(u'0')), double(key % 61)});
    createFile(QStringLiteral("lek_list.DB"), medicineFields(),
               {primaryKey(QStringLiteral("Lek_id")),
                {QStringLiteral("name"), QStringLiteral("Nazvan1"), IndexOption::CaseInsensitive}},
               rows);
    struct Case {
        const char* index;
        int field;
        QVariantList values;  // the first row's, then others, each saved in place of the next
    } cases[] = {
        {"", 0, {4001, 1001, 3001, 201}},
        {"name", 2, {"Лекарство 1500а", "Лекарство 0100а", "Лекарство 1900а", "Лекарство 0700а"}},
    };
    Table& tab = medicines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        tab.setIndexName(QString::fromLatin1(c.index));
        tab.open();
        tab.last();  // the list read
        for (qsizetype i = 0; i < c.values.size(); ++i) {
            tab.setRecNo(1000);
            tab.edit();
            tab.field(c.field).setValue(c.values[i]);
            const engine::ServerRoundTrips before = engine::serverRoundTrips();
            tab.post();
            if (i > 0) {
                EXPECT_LE((engine::serverRoundTrips() - before).calls, alias.isFolder() ? 0u : 5u) << i;
            }
            EXPECT_EQ(tab.field(c.field).value(), c.values[i]);
        }
        EXPECT_EQ(shown(tab), reread(tab));
        tab.close();
    }
}

// Inserts into a detail: a row of the master's key joins the detail's rows, one of another
// key does not show.
TEST_F(TablePostPlacement, ADetailShowsANewRowOnlyWithinItsRange)
{
    create(true);
    createCategories();
    Table& master = categories();
    Table& detail = medicines();
    detail.setIndexName(QStringLiteral("kat"));
    detail.setMasterSource(&sourceOf(master));
    detail.setMasterFields(QStringLiteral("Id_kategor"));
    master.open();
    detail.open();
    ASSERT_EQ(shown(detail), (std::vector<int>{10, 11, 12}));

    detail.insert();  // the link field is preset to category 1
    detail.fieldByName(QStringLiteral("Lek_id")).setAsInteger(13);
    detail.fieldByName(QStringLiteral("Cena")).setAsFloat(1.0);
    detail.post();
    EXPECT_EQ(shown(detail), (std::vector<int>{10, 11, 12, 13}));

    detail.insert();
    detail.fieldByName(QStringLiteral("Lek_id")).setAsInteger(14);
    detail.fieldByName(QStringLiteral("Id_kategor")).setAsInteger(2);
    detail.fieldByName(QStringLiteral("Cena")).setAsFloat(1.0);
    detail.post();
    EXPECT_EQ(shown(detail), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(shown(detail), reread(detail));
}

// A row of the list deleted by another program meanwhile: the search cannot read it, so the
// list is re-read and the saved row still found.
TEST_F(TablePostPlacement, ARowDeletedElsewhereMeanwhileFallsBackToAReRead)
{
    create(true);
    Table& tab = medicines();
    Table& other = table(QStringLiteral("tabOther"), QStringLiteral("lek_list.DB"));
    tab.open();
    other.open();
    for (int key : {11, 12, 20, 21, 30}) {
        ASSERT_TRUE(other.findKey({key}));
        other.deleteRecord();
    }
    tab.insert();
    tab.fieldByName(QStringLiteral("Lek_id")).setAsInteger(15);
    tab.fieldByName(QStringLiteral("Id_kategor")).setAsInteger(1);
    tab.fieldByName(QStringLiteral("Cena")).setAsFloat(1.0);
    tab.post();
    EXPECT_EQ(shown(tab), (std::vector<int>{10, 15, 31}));
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Lek_id")).asInteger(), 15);
}

// The change is committed before the saved row is placed among the rows. When the file
// cannot be read at that moment (another program holds it locked), Post still reports the
// save, which happened, and leaves the cursor on the rows; a refresh once the lock is gone
// shows the saved row.
TEST_F(TablePostPlacement, ASaveStaysReportedAndTheCursorOnTheRowsWhenTheRowsCannotBeReadAfterIt)
{
    REQUIRE_FOLDER_ALIAS();
    struct Case {
        const char* what;
        std::function<void(Table&)> save;
        std::vector<int> storedKeys;
    };
    const std::vector<Case> cases = {
        {"edit of the last row's key",
         [](Table& tab) {
             tab.last();
             tab.edit();
             tab.fieldByName(QStringLiteral("Id_kategor")).setAsInteger(5);
             tab.post();
         },
         {1, 5}},
        {"insertRecord", [](Table& tab) { tab.insertRecord({3, QStringLiteral("Мази")}); }, {1, 2, 3}},
    };
    struct ShortBusyWait {
        ShortBusyWait() { SqliteTableStore::busyTimeout = 20; }
        ~ShortBusyWait() { SqliteTableStore::busyTimeout = 5000; }
    } shortWait;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        createCategories({{1, QStringLiteral("Витамины")}, {2, QStringLiteral("Антибиотики")}});
        PlainConnection other(pathOf(QStringLiteral("kategorii.db")));
        Table& tab = categories();
        tab.open();
        bool locked = false;
        const QMetaObject::Connection lockOnSave =
            QObject::connect(&tab, &Table::stateChanged, [&](DataSetState state) {
                if (state == DataSetState::Browse && !locked) {
                    other.exec("BEGIN EXCLUSIVE");
                    locked = true;
                }
            });

        EXPECT_EQ(errorOf([&] { c.save(tab); }).toStdString(), "<no EngineError>");
        QObject::disconnect(lockOnSave);
        ASSERT_TRUE(locked);
        EXPECT_EQ(tab.state(), DataSetState::Browse);
        ASSERT_GE(tab.currentPosition(), 0);

        // The count asks the file, which reports the lock while it lasts.
        other.exec("ROLLBACK");
        ASSERT_LT(tab.currentPosition(), tab.recordCount());
        EXPECT_EQ(currentInt(tab, "Id_kategor"), column(tab, 0)[size_t(tab.currentPosition())]);
        tab.refresh();
        EXPECT_EQ(column(tab, 0), c.storedKeys);
        tab.close();
    }
}

}  // namespace
