/*
 * Checks how a table component searches its rows: findKey looks a value up in the active index,
 * locate looks for a value in a named field. The tests open the fixture's tables or small files of
 * their own, search, and then read a field or the record number of the current row, so that the
 * answer and the cursor are both checked. Where several searches run on one open table, the row
 * expected after a miss is the one the last hit left.
 */
#include "EngineFixture.h"

using namespace enginetest;

namespace {

class TableSearch : public EngineFixture {
protected:
    void SetUp() override { createMedicines(); }
};

TEST_F(TableSearch, FindKeyMovesToTheKeyOrLeavesTheCursor)
{
    struct Case {
        QVariant key;
        bool found;
        int lekIdAfter;
    };
    // The cases run in this order on one cursor: 99 must leave it on 20, "abc" on 31 and -32768 on
    // 30. The last is the lowest value the field can hold, so it is a plain miss and not a range
    // error.
    const std::vector<Case> cases = {
        {20, true, 20},
        {99, false, 20},
        {QStringLiteral("31"), true, 31},        // text is read as the key field's type
        {QStringLiteral("abc"), false, 31},      // unreadable: not found
        {QStringLiteral("$1E"), true, 30},       // the whole-number reading takes hexadecimal
        {-32768, false, 30},
    };
    Table& tab = medicines();
    tab.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        EXPECT_EQ(tab.findKey({c.key}), c.found);
        EXPECT_EQ(currentInt(tab, "Lek_id"), c.lekIdAfter);
    }
}

TEST_F(TableSearch, FindKeyRefusesAValueBeyondTheKeyFieldsRange)
{
    Table& tab = medicines();
    tab.open();
    // Off the first row, where opening put the cursor, so that a refused search that went back
    // there would show in the last check.
    tab.setRecNo(2);
    // A number and its text must be refused alike: the text reads as 40000, beyond 32767. Text
    // that gives no number at all is only a miss, as "abc" shows above.
    for (const QVariant& key : {QVariant(40000), QVariant(QStringLiteral("40000"))}) {
        EXPECT_EQ(errorOf([&] { tab.findKey({key}); }),
                  QStringLiteral("40000 is not a valid value for field 'Lek_id'. The allowed range is -32768 to 32767"));
    }
    EXPECT_EQ(tab.recNo(), 2);
}

TEST_F(TableSearch, FindKeyUsesTheActiveIndexAndSeesOnlyVisibleRows)
{
    Table& tab = medicines();
    tab.setIndexName(QStringLiteral("kat"));
    tab.open();
    EXPECT_TRUE(tab.findKey({1}));
    EXPECT_EQ(currentInt(tab, "Lek_id"), 10);  // the first of the key in the index's order
    // The filter hides row 10, so the same key now leads to the next visible row, 11, and no
    // visible row has key 3.
    tab.setFilter(QStringLiteral("Cena < 1"));
    tab.setFiltered(true);
    EXPECT_FALSE(tab.findKey({3}));
    EXPECT_TRUE(tab.findKey({1}));
    EXPECT_EQ(currentInt(tab, "Lek_id"), 11);
}

TEST_F(TableSearch, FindKeyOnATextIndexComparesTheNumberAsText)
{
    // Category 1 has no name "1", and the name "7" belongs to category 2, so a search that used
    // the number column would give the opposite answers.
    createCategories({{1, QStringLiteral("Витамины")}, {2, QStringLiteral("7")}});
    Table& tab = categories();
    tab.setIndexName(QStringLiteral("I_kategor"));
    tab.open();
    EXPECT_FALSE(tab.findKey({1}));
    EXPECT_TRUE(tab.findKey({7}));
    EXPECT_EQ(currentInt(tab, "Id_kategor"), 2);
}

TEST_F(TableSearch, FindKeyNeedsAnIndex)
{
    createFile(QStringLiteral("heap.db"), medicineFields(), {}, {{1, 1, QStringLiteral("x"), 1.0}});
    Table& tab = table(QStringLiteral("tabHeap"), QStringLiteral("heap.db"));
    tab.open();
    EXPECT_EQ(errorOf([&] { tab.findKey({1}); }), QStringLiteral("tabHeap: No index is active"));
}

// Locate takes the first match in the order of an ascending index on the field when there
// is one, else in the current order.
TEST_F(TableSearch, LocateOrderDependsOnAnIndexOnTheField)
{
    // The current order is by descending Lek_id: 3, 2, 1. Rows 1 and 3 both hold 76, so lekIdFound
    // tells which order was used: 3 is the first match in the current order, 1 the first in the
    // ascending index.
    struct Case {
        const char* what;
        IndexDefList extra;
        int lekIdFound;
    };
    const QList<FieldDef> fields = {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true},
                                    {QStringLiteral("Ostatok"), FieldType::Int32, 0, false}};
    const std::vector<Case> cases = {
        {"no index on the field", {}, 3},
        {"an ascending index on the field", {{QStringLiteral("byOst"), QStringLiteral("Ostatok"), {}}}, 1},
        {"only a descending index on the field",
         {{QStringLiteral("byOstDesc"), QStringLiteral("Ostatok"), IndexOption::Descending}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexDefList indexes{primaryKey(QStringLiteral("Lek_id")),
                             {QStringLiteral("byIdDesc"), QStringLiteral("Lek_id"), IndexOption::Descending}};
        indexes << c.extra;
        createFile(QStringLiteral("sklad.db"), fields, indexes, {{1, 76}, {2, 50}, {3, 76}});
        Table& tab = table(QStringLiteral("tabSklad"), QStringLiteral("sklad.db"));
        tab.setIndexName(QStringLiteral("byIdDesc"));
        tab.open();
        EXPECT_TRUE(tab.locate(QStringLiteral("Ostatok"), 76));
        EXPECT_EQ(currentInt(tab, "Lek_id"), c.lekIdFound);
        // The next case creates sklad.db again with other indexes, so the table lets go of the
        // file first.
        tab.close();
    }
}

TEST_F(TableSearch, LocateMatchesExactlyWithCaseAndLeavesTheCursorWhenNothingMatches)
{
    Table& tab = medicines();
    tab.open();
    // Puts the cursor on row 5 with eof set. The misses below must keep both; the first hit clears
    // eof.
    tab.last();
    EXPECT_FALSE(tab.locate(QStringLiteral("Nazvan1"), QStringLiteral("аскорбинка")));
    EXPECT_FALSE(tab.locate(QStringLiteral("Nazvan1"), QStringLiteral("Аскорб")));
    // Locate answers false for a value the field cannot hold, where findKey raises an error.
    EXPECT_FALSE(tab.locate(QStringLiteral("Lek_id"), 40000));
    EXPECT_FALSE(tab.locate(QStringLiteral("Cena"), QStringLiteral("дорого")));
    EXPECT_EQ(tab.recNo(), 5);
    EXPECT_TRUE(tab.eof());
    // The field's name is found whatever its case, unlike the text searched for.
    EXPECT_TRUE(tab.locate(QStringLiteral("nazvan1"), QStringLiteral("Аскорбинка")));
    EXPECT_EQ(currentInt(tab, "Lek_id"), 10);
    EXPECT_FALSE(tab.eof());
    EXPECT_TRUE(tab.locate(QStringLiteral("Cena"), 120));
    EXPECT_EQ(currentInt(tab, "Lek_id"), 20);
    EXPECT_EQ(errorOf([&] { tab.locate(QStringLiteral("Nothing"), 1); }), QStringLiteral("tabLekar: Field 'Nothing' not found"));
}

}  // namespace
