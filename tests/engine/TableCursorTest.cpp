/*
 * Drives a table's cursor and checks where it lands and what a move does to an edit in progress.
 * The fixture writes a file of five medicines, a test opens the table and moves about, and the
 * outcome is read through the table and, where saving matters, straight from the stored rows.
 * Record numbers count from 1 and positions from 0, both in the order of the active index, while
 * stored rows keep an order of their own. Lek_id 11 is thus record 2 in key order but stored row
 * 3.
 */
#include "EngineFixture.h"

#include <functional>

using namespace enginetest;

namespace {

class TableCursor : public EngineFixture {
protected:
    void SetUp() override { createMedicines(); }
};

TEST_F(TableCursor, MovesFollowTheBofAndEofRules)
{
    Table& tab = medicines();
    tab.open();
    struct Step {
        const char* move;
        std::function<void()> run;
        int recNo;
        bool bof, eof;
    };
    // The steps share one cursor and each starts where the previous one stopped, so their order
    // matters. Opening lands on row 1, hence Next gives 2. First and Last raise bof and eof at
    // once, without a further Prior or Next, and moving off the end row lowers them again.
    const std::vector<Step> steps = {
        {"Next", [&] { tab.next(); }, 2, false, false},
        {"Last", [&] { tab.last(); }, 5, false, true},
        {"Next on the last row", [&] { tab.next(); }, 5, false, true},
        {"Prior", [&] { tab.prior(); }, 4, false, false},
        {"First", [&] { tab.first(); }, 1, true, false},
        {"Prior on the first row", [&] { tab.prior(); }, 1, true, false},
        {"RecNo = 3", [&] { tab.setRecNo(3); }, 3, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.move);
        step.run();
        EXPECT_EQ(tab.recNo(), step.recNo);
        EXPECT_EQ(tab.currentPosition(), step.recNo - 1);
        EXPECT_EQ(tab.bof(), step.bof);
        EXPECT_EQ(tab.eof(), step.eof);
    }
    EXPECT_EQ(currentInt(tab, "Lek_id"), 20);
}

TEST_F(TableCursor, SettingRecNoToTheCurrentNumberOrOutsideTheRowsDoesNothing)
{
    Table& tab = medicines();
    tab.open();
    tab.setRecNo(2);
    int moves = 0;
    // Connected after the move to row 2, so that move is not counted.
    QObject::connect(&tab, &Table::currentChanged, [&] { ++moves; });
    for (int recNo : {2, 0, -1, 6, 100}) {
        SCOPED_TRACE(recNo);
        tab.setRecNo(recNo);
        EXPECT_EQ(tab.recNo(), 2);
    }
    EXPECT_EQ(moves, 0);
}

// Not a move at all: a pending edit or insertion, written to or not, stays pending, and
// nothing reaches the file.
TEST_F(TableCursor, SettingRecNoToTheCurrentNumberOrOutsideTheRowsKeepsAPendingEdit)
{
    Table& tab = medicines();
    tab.open();
    const std::vector<QVariantList> stored = storedRows(QStringLiteral("lek_list.DB"));
    struct Case {
        const char* what;
        bool inserting;
        bool written;
    };
    for (const Case& c : {Case{"edit", false, false}, Case{"written edit", false, true},
                          Case{"insertion", true, false}, Case{"written insertion", true, true}}) {
        SCOPED_TRACE(c.what);
        tab.setRecNo(2);
        c.inserting ? tab.insert() : tab.edit();
        if (c.written)
            tab.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Черновик"));
        // Edit or insertion, whichever the case began; the numbers set below must not turn it into
        // Browse.
        const DataSetState state = tab.state();
        int moves = 0;
        // Connected after the edit has begun and disconnected before cancel, so that signals from
        // either do not count.
        const QMetaObject::Connection counting = QObject::connect(&tab, &Table::currentChanged, [&] { ++moves; });
        // During an insertion the current number is 0 (outside the rows anyway).
        for (int recNo : {tab.recNo(), 0, -1, 6, 100}) {
            SCOPED_TRACE(recNo);
            tab.setRecNo(recNo);
            EXPECT_EQ(tab.state(), state);
            EXPECT_EQ(tab.isModified(), c.written);
            // An unwritten insertion reads as empty text, an unwritten edit as the stored name of
            // record 2.
            EXPECT_EQ(tab.fieldByName(QStringLiteral("Nazvan1")).asString(),
                      c.written ? QStringLiteral("Черновик") : c.inserting ? QString() : QStringLiteral("Ревит"));
        }
        QObject::disconnect(counting);
        EXPECT_EQ(moves, 0);
        EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB")), stored);
        tab.cancel();
        EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB")), stored);
    }
    tab.close();
    EXPECT_THROW(tab.setRecNo(1), EngineError);  // a closed table refuses it, as before
}

TEST_F(TableCursor, AnEmptyTableHasNoCurrentRowAndMovesDoNothing)
{
    createFile(QStringLiteral("empty.db"), medicineFields(), {primaryKey(QStringLiteral("Lek_id"))});
    Table& tab = table(QStringLiteral("tabEmpty"), QStringLiteral("empty.db"));
    tab.open();
    // Without rows bof and eof hold together, and position -1 keeps to the rule of record number
    // minus one. RecNo 1 is out of range here too.
    for (const auto& move : std::vector<std::function<void()>>{[&] { tab.next(); }, [&] { tab.prior(); },
                                                                [&] { tab.last(); }, [&] { tab.first(); },
                                                                [&] { tab.setRecNo(1); }}) {
        move();
        EXPECT_TRUE(tab.bof());
        EXPECT_TRUE(tab.eof());
        EXPECT_EQ(tab.recNo(), 0);
        EXPECT_EQ(tab.currentPosition(), -1);
    }
    EXPECT_TRUE(tab.isEmpty());
    EXPECT_EQ(tab.recordCount(), 0);
    // A null field reads as 0 or as empty text.
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Lek_id")).asInteger(), 0);
    EXPECT_EQ(tab.fieldByName(QStringLiteral("Nazvan1")).asString(), QString());
    EXPECT_TRUE(tab.fieldByName(QStringLiteral("Cena")).isNull());
}

// Every move first ends a pending edit: saved when a field was written, abandoned otherwise.
TEST_F(TableCursor, MovesSaveAWrittenEditAndAbandonAnUnwrittenOne)
{
    // RecNo goes to 4 because setting the current number, 2, would be no move and would leave the
    // edit pending. Refresh is listed because it ends an edit as well.
    const std::vector<std::pair<const char*, std::function<void(Table&)>>> moves = {
        {"First", [](Table& t) { t.first(); }},
        {"Next", [](Table& t) { t.next(); }},
        {"Prior", [](Table& t) { t.prior(); }},
        {"Last", [](Table& t) { t.last(); }},
        {"RecNo", [](Table& t) { t.setRecNo(4); }},
        {"Refresh", [](Table& t) { t.refresh(); }},
        {"FindKey", [](Table& t) { t.findKey({30}); }},
        {"Locate", [](Table& t) { t.locate(QStringLiteral("Lek_id"), 31); }},
        {"GotoBookmark", [](Table& t) { t.gotoBookmark(Bookmark{1}); }},
    };
    for (const auto& [what, move] : moves) {
        SCOPED_TRACE(what);
        // Each round renames Lek_id 11 and adds Lek_id 99, so the file is written anew to start
        // from five rows.
        createMedicines();
        Table& tab = medicines();
        tab.open();
        tab.setRecNo(2);  // Lek_id 11
        tab.edit();
        move(tab);
        EXPECT_EQ(tab.state(), DataSetState::Browse);

        tab.setRecNo(2);
        tab.edit();
        // The label doubles as the new name, so the value found in the file must come from this
        // round.
        tab.fieldByName(QStringLiteral("Nazvan1")).setAsString(QString::fromUtf8(what));
        move(tab);
        EXPECT_EQ(tab.state(), DataSetState::Browse);
        // Index 3 is where Lek_id 11 stands among the stored rows, and column 2 is Nazvan1.
        EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB"))[3][2].toString(), QString::fromUtf8(what));

        // A new row nobody wrote to goes; a written one is saved.
        tab.insert();
        move(tab);
        EXPECT_EQ(tab.recordCount(), 5);
        tab.insert();
        tab.fieldByName(QStringLiteral("Lek_id")).setAsInteger(99);
        tab.fieldByName(QStringLiteral("Id_kategor")).setAsInteger(1);
        tab.fieldByName(QStringLiteral("Cena")).setAsFloat(1);
        move(tab);
        EXPECT_EQ(tab.recordCount(), 6);
        tab.close();
    }
}

TEST_F(TableCursor, GridReadsSeeTheVisibleRowsAndThePendingEdit)
{
    Table& tab = medicines();
    tab.setIndexName(QStringLiteral("kat"));
    tab.open();
    // The index runs down by category: 3 for 30 and 31, 2 for 20, 1 for 10 and 11.
    EXPECT_EQ(column(tab, 0), (std::vector<int>{30, 31, 20, 10, 11}));
    EXPECT_EQ(tab.valueAt(2, 2).toString(), QStringLiteral("Амоксициллин"));
    // Row 5 is one past the last, and column 9 below is past the fields; both give an invalid
    // value instead of an error.
    EXPECT_FALSE(tab.valueAt(5, 0).isValid());
    EXPECT_FALSE(tab.valueAt(0, 9).isValid());

    tab.setRecNo(3);
    tab.edit();
    tab.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Амоксиклав"));
    // Row 2 counted from zero is record 3, the one being edited, so its unsaved text shows while
    // the next row still reads as stored.
    EXPECT_EQ(tab.valueAt(2, 2).toString(), QStringLiteral("Амоксиклав"));
    EXPECT_EQ(tab.valueAt(3, 2).toString(), QStringLiteral("Аскорбинка"));
    tab.cancel();
    EXPECT_EQ(tab.valueAt(2, 2).toString(), QStringLiteral("Амоксициллин"));
}

TEST_F(TableCursor, RefreshReadsRowsWrittenElsewhereAndKeepsTheCurrentRow)
{
    Table& tab = medicines();
    tab.open();
    tab.setRecNo(3);  // Lek_id 20
    // The row goes in through the store, past the open table, which shows it after refresh.
    openStore(QStringLiteral("lek_list.DB"), TableStore::LockMode::Shared)
        ->insertRows({{5, 1, QStringLiteral("Новый"), 1.0}});
    tab.refresh();
    EXPECT_EQ(tab.recordCount(), 6);
    // The new key 5 sorts before 10, so Lek_id 20 moves from record 3 to 4: the cursor follows the
    // row, not its number.
    EXPECT_EQ(currentInt(tab, "Lek_id"), 20);
    EXPECT_EQ(tab.recNo(), 4);
}

}  // namespace
