#include "EngineFixture.h"

#include <functional>

// The visible rows' list is read when first needed: an opening or an index switch followed
// only by lookups, field reads and saves that move no row reads it never, and whatever reads
// it later finds the cursor where a list read at the opening would have put it.

using namespace enginetest;

namespace {

class TableRowList : public EngineFixture {
protected:
    void SetUp() override { createMedicines(); }

    // Ordered passes over the rows that `action` makes.
    static quint64 passesOf(const std::function<void()>& action)
    {
        const quint64 before = TableStore::passesMade();
        action();
        return TableStore::passesMade() - before;
    }
};

TEST_F(TableRowList, LookupsAfterAnOpeningOrAnIndexSwitchReadNoRowList)
{
    struct Case {
        const char* what;
        std::function<void(Table&)> action;
        int lekIdAfter;
    };
    const std::vector<Case> cases = {
        {"opening", [](Table&) {}, 10},
        {"FindKey", [](Table& tab) { ASSERT_TRUE(tab.findKey({20})); }, 20},
        {"Locate", [](Table& tab) { ASSERT_TRUE(tab.locate(QStringLiteral("Nazvan1"), QStringLiteral("Ревит"))); }, 11},
        {"index switch, FindKey on it",
         [](Table& tab) {
             tab.setIndexName(QStringLiteral("kat"));
             ASSERT_TRUE(tab.findKey({2}));
         },
         20},
        {"FindKey, edit of the price, Post",
         [](Table& tab) {
             ASSERT_TRUE(tab.findKey({30}));
             tab.edit();
             tab.fieldByName(QStringLiteral("Cena")).setAsFloat(13.0);
             tab.post();
         },
         30},
        {"FindKey, First", [](Table& tab) {
             ASSERT_TRUE(tab.findKey({31}));
             tab.first();
         }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table& tab = medicines();
        EXPECT_EQ(passesOf([&] {
                      tab.open();
                      c.action(tab);
                      EXPECT_EQ(currentInt(tab, "Lek_id"), c.lekIdAfter);
                      EXPECT_FALSE(tab.eof());
                  }),
                  0u);
        EXPECT_EQ(passesOf([&] { EXPECT_EQ(tab.recordCount(), 5); }), 1u);
        EXPECT_EQ(passesOf([&] { tab.next(); }), 0u);
        tab.close();
    }
}

// Rows are stored as 30, 10, 20, 11, 31: out of key order, so a position taken from the
// storage order shows.
TEST_F(TableRowList, TheCursorLandsWhereAListReadAtTheOpeningPutsIt)
{
    struct Case {
        const char* what;
        std::function<void(Table&)> action;
        int lekId, recNo, lekIdAfterNext;
    };
    const std::vector<Case> cases = {
        {"FindKey", [](Table& tab) { ASSERT_TRUE(tab.findKey({20})); }, 20, 3, 30},
        {"a failed FindKey stays on the first row", [](Table& tab) { ASSERT_FALSE(tab.findKey({99})); }, 10, 1, 11},
        {"Locate", [](Table& tab) { ASSERT_TRUE(tab.locate(QStringLiteral("Nazvan1"), QStringLiteral("Ревит"))); }, 11,
         2, 20},
        {"FindKey of the last row", [](Table& tab) { ASSERT_TRUE(tab.findKey({31})); }, 31, 5, 31},
        {"FindKey, edit of the price",
         [](Table& tab) {
             ASSERT_TRUE(tab.findKey({20}));
             tab.edit();
             tab.fieldByName(QStringLiteral("Cena")).setAsFloat(1.0);
             tab.post();
         },
         20, 3, 30},
        {"FindKey, edit of the key (the row moves)",
         [](Table& tab) {
             ASSERT_TRUE(tab.findKey({20}));
             tab.edit();
             tab.fieldByName(QStringLiteral("Lek_id")).setAsInteger(35);
             tab.post();
         },
         35, 5, 35},
        {"FindKey, Delete: the following row",
         [](Table& tab) {
             ASSERT_TRUE(tab.findKey({20}));
             tab.deleteRecord();
         },
         30, 3, 31},
        {"FindKey, Insert before it",
         [](Table& tab) {
             ASSERT_TRUE(tab.findKey({20}));
             tab.insert();
             EXPECT_EQ(tab.insertPosition(), 2);
             tab.cancel();
         },
         20, 3, 30},
        {"InsertRecord", [](Table& tab) { tab.insertRecord({15, 1, QStringLiteral("Новое"), 2.0}); }, 15, 3, 20},
        {"GotoBookmark taken before the list was read",
         [](Table& tab) {
             ASSERT_TRUE(tab.findKey({11}));
             const Bookmark mark = tab.getBookmark();
             tab.last();
             tab.gotoBookmark(mark);
         },
         11, 2, 20},
        {"index switch, FindKey on it",
         [](Table& tab) {
             tab.setIndexName(QStringLiteral("kat"));  // descending: 30, 31, 20, 10, 11
             ASSERT_TRUE(tab.findKey({2}));
         },
         20, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        createMedicines();
        Table& tab = medicines();
        tab.open();
        c.action(tab);
        EXPECT_EQ(currentInt(tab, "Lek_id"), c.lekId);
        EXPECT_EQ(tab.recNo(), c.recNo);
        EXPECT_EQ(tab.currentPosition(), c.recNo - 1);
        tab.next();
        EXPECT_EQ(currentInt(tab, "Lek_id"), c.lekIdAfterNext);
        tab.close();
    }
}

// Another component adds a row before this one has read its list: the list read later holds
// it, and the cursor stays on the row it found.
TEST_F(TableRowList, ARowAddedBeforeTheListIsReadKeepsTheCursorOnItsRow)
{
    Table& mine = medicines();
    mine.open();
    ASSERT_TRUE(mine.findKey({20}));
    std::vector<std::string> moves;
    QObject::connect(&mine, &Table::currentChanged, [&] { moves.push_back("moved"); });

    Table& other = table(QStringLiteral("tabLekar2"), QStringLiteral("lek_list.DB"));
    other.open();
    other.insertRecord({12, 1, QStringLiteral("Новое"), 2.0});

    EXPECT_EQ(mine.recNo(), 4);
    EXPECT_EQ(currentInt(mine, "Lek_id"), 20);
    EXPECT_EQ(column(mine, 0), (std::vector<int>{10, 11, 12, 20, 30, 31}));
    EXPECT_TRUE(moves.empty());
}

// Another component moves the found row out of the link's range before this one saves a key
// edit of it: the list read for the save lacks the row, so the save takes no other row out.
TEST_F(TableRowList, ASavedRowThatLeftTheRangeBeforeTheListWasReadTakesNoOtherRowOut)
{
    createCategories();
    Table& master = categories();
    Table& mine = medicines();
    mine.setIndexName(QStringLiteral("kat"));
    mine.setMasterSource(&sourceOf(master));
    mine.setMasterFields(QStringLiteral("Id_kategor"));
    master.open();
    mine.open();
    ASSERT_TRUE(mine.locate(QStringLiteral("Lek_id"), 11));

    Table& other = table(QStringLiteral("tabLekar2"), QStringLiteral("lek_list.DB"));
    other.open();
    ASSERT_TRUE(other.findKey({11}));
    other.edit();
    other.fieldByName(QStringLiteral("Id_kategor")).setAsInteger(2);
    other.post();

    mine.edit();
    mine.fieldByName(QStringLiteral("Id_kategor")).setAsInteger(3);
    mine.post();
    EXPECT_EQ(column(mine, 0), (std::vector<int>{10}));
    EXPECT_EQ(currentInt(mine, "Lek_id"), 10);
}

}  // namespace
