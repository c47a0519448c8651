#include "EngineFixture.h"
#include "PlainConnection.h"

#include "engine/ServerRoundTrips.h"

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>

using namespace enginetest;

// Rows are read several at a time while the reads go on through the rows: every move and
// every grid read must still show the values of the row at that position, and rows read
// ahead must not outlive the user action they were read in.

namespace {

constexpr int kRows = 150;  // several reads' worth

class TableRowReading : public EngineFixture {
public:
    void SetUp() override
    {
        std::vector<QVariantList> rows;
        for (int key = 1; key <= kRows; ++key)
            rows.push_back({key, key % 3, QStringLiteral("лекарство %1").arg(key), key * 0.5});
        std::shuffle(rows.begin(), rows.end(), std::mt19937(7));  // row ids are not key order
        createFile(QStringLiteral("lek_list.DB"), medicineFields(), {primaryKey(QStringLiteral("Lek_id"))}, rows);
        tab = &medicines();
        tab->open();
    }

    // The name the row at a position must show: the key order is 1..kRows.
    static QString nameAt(int position) { return QStringLiteral("лекарство %1").arg(position + 1); }
    QString currentName() { return tab->fieldByName(QStringLiteral("Nazvan1")).asString(); }

    Table* tab = nullptr;
};

TEST_F(TableRowReading, EveryMoveShowsTheRowAtItsPosition)
{
    for (int position = 0; position < kRows; ++position) {
        ASSERT_EQ(tab->currentPosition(), position);
        ASSERT_EQ(currentName(), nameAt(position));
        tab->next();
    }
    for (int position = kRows - 1; position >= 0; --position) {
        ASSERT_EQ(currentName(), nameAt(position)) << "backwards at " << position;
        tab->prior();
    }
    // Jumps, then a few steps on from each.
    for (const int start : {100, 3, 77, 149, 40}) {
        tab->setRecNo(start + 1);
        for (int step = 0; step < 5 && start + step < kRows; ++step) {
            ASSERT_EQ(currentName(), nameAt(start + step)) << "from " << start;
            tab->next();
        }
    }
}

TEST_F(TableRowReading, GridReadsInAnyOrderShowTheirRows)
{
    std::vector<int> positions(kRows);
    for (int i = 0; i < kRows; ++i)
        positions[size_t(i)] = i;
    std::vector<int> backwards(positions.rbegin(), positions.rend());
    std::vector<int> shuffled = positions;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    for (const std::vector<int>* order : {&positions, &backwards, &shuffled}) {
        tab->refresh();  // forget what was read
        for (const int position : *order)
            ASSERT_EQ(tab->valueAt(position, 2).toString(), nameAt(position)) << "at " << position;
    }
}

// On a server every read is a round trip: Next through the rows reads them in blocks that
// grow to 2,048 rows, so once under way a loop through 150 rows costs one read, not one per
// 32 rows. A folder makes none.
TEST_F(TableRowReading, NextThroughTheRowsReadsInGrowingBlocks)
{
    tab->first();
    for (int position = 0; position < 5; ++position) {  // the list read, the first blocks
        ASSERT_EQ(currentName(), nameAt(position));
        tab->next();
    }
    const engine::ServerRoundTrips before = engine::serverRoundTrips();
    for (int position = 5; position < kRows; ++position) {
        ASSERT_EQ(currentName(), nameAt(position));
        tab->next();
    }
    EXPECT_TRUE(tab->eof());
    EXPECT_LE((engine::serverRoundTrips() - before).calls, alias.isFolder() ? 0u : 1u);
}

// On a server the first Next after an opening looks up the row that follows and leaves the
// row list unread (a window showing its second row does not pay a pass over the table); the
// next move reads the list, and every position is right. A folder reads the list at once.
TEST_F(TableRowReading, TheFirstStepAfterAnOpeningReadsNoRowListOnAServer)
{
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "opened");
        if (reopened) {
            tab->close();
            tab->open();
        }
        const quint64 passes = TableStore::passesMade();
        tab->next();
        EXPECT_EQ(tab->fieldByName(QStringLiteral("Lek_id")).asInteger(), 2);
        EXPECT_FALSE(tab->eof());
        EXPECT_EQ(TableStore::passesMade() - passes, alias.isFolder() ? 1u : 0u);
        tab->next();
        EXPECT_EQ(tab->fieldByName(QStringLiteral("Lek_id")).asInteger(), 3);
        EXPECT_EQ(tab->recNo(), 3);
        EXPECT_EQ(TableStore::passesMade() - passes, 1u);
    }
}

// A row holding a value its field cannot hold (a file written before the values were
// checked) reports the damage when it is read; the rows read together with it, by the
// cursor going on through the rows or by a grid, show their values.
TEST_F(TableRowReading, ADamagedRowLeavesTheRowsReadWithItReadable)
{
    REQUIRE_FOLDER_ALIAS();
    PlainConnection(pathOf(QStringLiteral("lek_list.DB")))
        .exec("PRAGMA ignore_check_constraints = ON; UPDATE data SET Id_kategor = 70000 WHERE Lek_id = 3");
    constexpr int kDamaged = 2;  // Lek_id 3
    tab->refresh();
    for (int position = 0; position < 12; ++position) {
        if (position == kDamaged)
            EXPECT_TRUE(errorOf([&] { currentName(); }).contains(QStringLiteral(" is damaged: 70000 is not a valid value")));
        else
            EXPECT_EQ(currentName(), nameAt(position)) << "at " << position;
        tab->next();
    }
    // A grid's read of it fails as well, never passing it off as empty.
    tab->refresh();
    for (int position = 0; position < 12; ++position) {
        if (position == kDamaged)
            EXPECT_TRUE(errorOf([&] { tab->valueAt(position, 2); }).contains(QStringLiteral(" is damaged: 70000")));
        else
            EXPECT_EQ(tab->valueAt(position, 2).toString(), nameAt(position)) << "at " << position;
    }
}

// A save by another component of this program or by another program shows at once, without
// waiting for the event loop: at the move onto a row read ahead of the cursor, at the next
// read of the current row or of a grid's row. A row being edited keeps its values as the
// edit read them.
TEST_F(TableRowReading, RowsChangedElsewhereShowTheirNewValues)
{
    struct Case {
        const char* what;
        int cursorKey;        // the cursor comes there from the first row, reading each row
        int changedKey;       // at position changedKey - 1
        bool byOtherProgram;  // else by another component; writes the file, so on a folder only
        bool editing;         // tab edits its current row meanwhile
        std::function<QString(Table&)> read;
        bool showsChange;
    };
    const auto name = [](Table& table) { return table.fieldByName(QStringLiteral("Nazvan1")).asString(); };
    const auto next = [name](Table& table) {
        table.next();
        return name(table);
    };
    const auto awayAndBack = [name](Table& table) {
        table.prior();
        table.next();
        return name(table);
    };
    const auto gridRow = [](Table& table) { return table.valueAt(10, 2).toString(); };
    // Coming from the last row, going on from the first reads rows 1 and 2 alone, 3-4
    // together, then 5-8.
    const std::vector<Case> cases = {
        {"read ahead, then the cursor moves onto it", 3, 4, false, false, next, true},
        {"read ahead, changed by another program", 5, 6, true, false, next, true},
        {"the current row", 2, 2, false, false, name, true},
        {"the current row, changed by another program, after a move", 5, 5, true, false, awayAndBack, true},
        {"a grid's row", 2, 11, false, false, gridRow, true},
        {"the row being edited", 2, 2, false, true, name, false},
    };
    // The other component on a database component of its own: its own connection to a server.
    Database otherDatabase(session);
    otherDatabase.setAliasName(QStringLiteral("rariz5"));
    otherDatabase.setDatabaseName(QStringLiteral("otherDatabase"));
    Table other(session);
    other.setName(QStringLiteral("tabOther"));
    other.setDatabaseName(QStringLiteral("otherDatabase"));
    other.setTableName(QStringLiteral("lek_list.DB"));
    other.open();
    // Another program writes the file; on a server another workstation's change shows only once
    // the user action ends, as the server's counter is asked once per action.
    std::optional<PlainConnection> otherProgram;
    if (alias.isFolder())
        otherProgram.emplace(pathOf(QStringLiteral("lek_list.DB")));
    int changes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.byOtherProgram && !otherProgram)
            continue;
        tab->refresh();
        tab->last();
        currentName();
        tab->first();
        currentName();
        while (tab->currentPosition() < c.cursorKey - 1) {
            tab->next();
            currentName();
        }
        tab->valueAt(10, 2);
        if (c.editing)
            tab->edit();
        const QString shownBefore = currentName();

        const QString changed = QStringLiteral("изменено %1").arg(++changes);
        if (c.byOtherProgram) {
            otherProgram->exec(QStringLiteral("UPDATE data SET Nazvan1 = '%1' WHERE Lek_id = %2")
                                  .arg(changed)
                                  .arg(c.changedKey)
                                  .toUtf8()
                                  .constData());
        } else {
            ASSERT_TRUE(other.findKey({c.changedKey}));
            other.edit();
            other.fieldByName(QStringLiteral("Nazvan1")).setAsString(changed);
            other.post();
        }
        EXPECT_EQ(c.read(*tab), c.showsChange ? changed : shownBefore);
        tab->cancel();
    }
}

// Once control has gone back to the event loop, a row another component changed shows its
// new values, also one that was read ahead of the cursor before the change.
TEST_F(TableRowReading, RowsReadAheadAreForgottenWhenTheUserActionEnds)
{
    REQUIRE_FOLDER_ALIAS();
    int argc = 1;
    char name[] = "engine_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Table& other = table(QStringLiteral("tabOther"), QStringLiteral("lek_list.DB"));
    other.open();

    for (int i = 0; i < 4; ++i)  // reads rows 1 to 8 or so, ahead of the cursor
        tab->next();
    ASSERT_EQ(tab->valueAt(6, 2).toString(), nameAt(6));
    ASSERT_TRUE(other.findKey({6}));  // position 5
    other.edit();
    other.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("изменено"));
    other.post();

    QCoreApplication::processEvents();
    tab->next();
    EXPECT_EQ(tab->currentPosition(), 5);
    EXPECT_EQ(currentName(), QStringLiteral("изменено"));
    ASSERT_EQ(tab->valueAt(7, 2).toString(), nameAt(7));  // a grid's read
    ASSERT_TRUE(other.findKey({8}));
    other.edit();
    other.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("снова"));
    other.post();
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->valueAt(7, 2).toString(), QStringLiteral("снова"));

    // The current row too, changed by another program: a bound edit box repaints it.
    ASSERT_EQ(currentName(), QStringLiteral("изменено"));
    PlainConnection(pathOf(QStringLiteral("lek_list.DB")))
        .exec("UPDATE data SET Nazvan1 = 'другая программа' WHERE Lek_id = 6");
    QCoreApplication::processEvents();
    EXPECT_EQ(currentName(), QStringLiteral("другая программа"));
    EXPECT_EQ(tab->valueAt(5, 2).toString(), QStringLiteral("другая программа"));
}

}  // namespace

// Reading every visible row at once hands each row to its position, whether it reads the
// file in one pass (most rows visible) or row by row (few visible), with the fields asked for
// in the order asked; a damaged row is left out for a move to report, and a row being edited
// shows its pending values.
TEST_F(TableRowReading, EveryVisibleRowReadAtOnceComesWithItsPosition)
{
    struct Case {
        const char* what;
        const char* filter;
        std::vector<int> fields;
        bool damageKey3;  // writes the file, so on a folder only
        bool editSecondRow;
    };
    const Case cases[] = {
        {"all rows: one pass", "", {0, 1, 2}, false, false},
        {"a third of them: one pass", "Id_kategor = 1", {0, 1, 2}, false, false},
        {"a few: row by row", "Lek_id < 6 or Lek_id = 120", {0, 1, 2}, false, false},
        {"the last fields, out of order: one pass", "", {3, 2}, false, false},
        {"the last fields, out of order, rows far apart: row by row", "Lek_id = 2 or Lek_id = 75 or Lek_id = 149",
         {3, 2}, false, false},
        {"the price alone, rows far apart, one being edited", "Lek_id = 2 or Lek_id = 75 or Lek_id = 149", {3}, false,
         true},
        {"a damaged row", "", {0, 1, 2}, true, false},
        {"a damaged row, row by row", "Lek_id < 6", {0, 1, 2}, true, false},
        {"a pending edit", "", {0, 1, 2}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.damageKey3 && !alias.isFolder())
            continue;
        tab->cancel();
        if (c.damageKey3) {
            PlainConnection(pathOf(QStringLiteral("lek_list.DB")))
                .exec("PRAGMA ignore_check_constraints = ON; UPDATE data SET Id_kategor = 70000 WHERE Lek_id = 3");
        }
        tab->setFilter(QString::fromUtf8(c.filter));
        tab->setFiltered(true);
        tab->refresh();
        if (c.editSecondRow) {
            tab->setRecNo(2);
            tab->edit();
            tab->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("правка"));
            tab->fieldByName(QStringLiteral("Cena")).setAsFloat(0.25);
        }
        std::map<int, QVariantList> read;  // position: the values asked for
        tab->readVisibleRows(c.fields, [&](int position, const QVariantList& values) {
            EXPECT_TRUE(read.emplace(position, values).second) << "twice at " << position;
        });
        const int count = tab->recordCount();
        ASSERT_GT(count, 0);
        EXPECT_EQ(int(read.size()), c.damageKey3 ? count - 1 : count);
        for (int position = 0; position < count; ++position) {
            if (c.damageKey3 && position == 2) {
                EXPECT_FALSE(read.count(position)) << "the damaged row";
                continue;
            }
            const int key = tab->valueAt(position, 0).toInt();
            ASSERT_TRUE(read.count(position)) << "missing at " << position;
            const bool edited = c.editSecondRow && position == 1;
            const QVariantList stored{key, key % 3, edited ? QStringLiteral("правка") : QStringLiteral("лекарство %1").arg(key),
                                      edited ? 0.25 : key * 0.5};
            QVariantList expected;
            for (const int field : c.fields)
                expected << stored[field];
            EXPECT_EQ(read[position], expected) << "at " << position << ", key " << key;
        }
        if (c.damageKey3) {
            PlainConnection(pathOf(QStringLiteral("lek_list.DB")))
                .exec("PRAGMA ignore_check_constraints = ON; UPDATE data SET Id_kategor = 0 WHERE Lek_id = 3");
        }
    }
}
