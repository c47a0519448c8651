/*
 * Drives a DBGrid with mouse and keyboard over a small table and checks that grid, table and
 * dialogs agree afterwards. Input goes to the grid or to the cell editor it opens, and the effects
 * are read back through the grid's model, the table's state and cursor, and the stored names. The
 * grid reaches the table through a data source, so tests can also swap, disable or empty that
 * source under it. Rows in the grid count from 0 and recNo() from 1, so grid row 2 is record 3.
 * Dialogs are recorded, and many tests end by checking that none appeared.
 */
#include "TableFixture.h"

#include "controls/Application.h"
#include "controls/DBGrid.h"
#include "controls/TableModel.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

using Event = controls::RecordingDialogs::Event;
using engine::DataSetState;

namespace {

// In the order of the model's columns, since the values are passed as column numbers to index()
// and headerData().
enum Column { IdColumn, NameColumn, PriceColumn };

}  // namespace

// As a member of the derived class, the grid is destroyed before the members of TableFixture, so
// it goes before the source it is bound to.
class DBGridTest : public TableFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the grid is then bound to the source and should find it
        // ready.
        TableFixture::SetUp();
        grid.setDataSource(&source);
        grid.resize(600, 400);
        // The grid is given a size and shown so that its cells have real rectangles for
        // clickCell() to aim at.
        grid.show();
    }

    QString cell(int row, int column) const { return grid.model()->index(row, column).data().toString(); }
    // Searches the text the grid shows, not the table, so a pending row counts too. Gives the
    // first match, or -1 when there is none.
    int rowOf(const QString& name) const
    {
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            if (cell(row, NameColumn) == name)
                return row;
        return -1;
    }
    void clickCell(int row, int column)
    {
        const QRect rect = grid.visualRect(grid.model()->index(row, column));
        // A failed assertion leaves only this helper, not the test that called it. The rectangle
        // is invalid for an index outside the model, such as the -1 from rowOf().
        ASSERT_TRUE(rect.isValid()) << "row " << row;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Looks only at the current cell, so the result changes as the cursor moves, and is null while
    // that cell has no editor.
    QWidget* editor() const { return grid.indexWidget(grid.currentIndex()); }
    // Types into the current cell: the first key opens the editor, the rest go into it.
    void type(const QString& text)
    {
        // "Omega" goes as "O" to the grid and "mega" to the editor. A single character such as "9"
        // leaves nothing for the second step, but the editor must still have opened.
        typeText(&grid, text.left(1));
        ASSERT_NE(editor(), nullptr) << "no editor opened";
        typeText(editor(), text.mid(1));
    }
    void pressInEditor(Qt::Key key)
    {
        ASSERT_NE(editor(), nullptr);
        QTest::keyClick(editor(), key);
    }

    controls::DBGrid grid;
};

TEST_F(DBGridTest, ShowsTheTableAndItsCursor)
{
    const QAbstractItemModel& model = *grid.model();
    ASSERT_EQ(model.rowCount(), 4);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(NameColumn, Qt::Horizontal).toString(), "Name");
    // The separator comes from the default locale, because it may be a kind of space that is hard
    // to tell apart in a literal.
    const QString group = QLocale().groupSeparator();
    EXPECT_EQ((QStringList{cell(0, IdColumn), cell(0, NameColumn), cell(0, PriceColumn)}),
              (QStringList{"1", "Альфа", "12,50 р."}));
    EXPECT_EQ(cell(1, PriceColumn), "");  // null
    EXPECT_EQ(cell(2, PriceColumn), "1" + group + "234,50 р.");

    EXPECT_EQ(grid.currentIndex().row(), 0);
    // The cursor is tied both ways: moving the table moves the grid's current row, and the click
    // further down moves the table.
    table->next();
    EXPECT_EQ(grid.currentIndex().row(), 1);
    table->last();
    EXPECT_EQ(grid.currentIndex().row(), 3);

    clickCell(2, NameColumn);
    EXPECT_EQ(table->recNo(), 3);
    EXPECT_EQ(grid.currentIndex(), model.index(2, NameColumn));

    table->close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_FALSE(grid.currentIndex().isValid());
    table->open();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 0);
}

TEST_F(DBGridTest, TypingBeginsAnEditThatEnterSavesAndEscAbandons)
{
    struct Case {
        Qt::Key key;
        QString stored;
    };
    for (const Case& c : {Case{Qt::Key_Return, "Omega"}, Case{Qt::Key_Escape, "Бета"}}) {
        SCOPED_TRACE(c.key);
        // Each pass starts from a fresh table, as the Enter pass leaves "Omega" stored and the Esc
        // pass expects "Бета".
        recreate({{1, "Альфа", 12.5}, {2, "Бета", 3.0}});
        clickCell(1, NameColumn);
        type("Omega");
        EXPECT_EQ(table->state(), DataSetState::Edit);
        EXPECT_EQ(cell(1, NameColumn), "Бета");  // not written before the editor hands it in
        pressInEditor(c.key);
        EXPECT_EQ(table->state(), DataSetState::Browse);
        EXPECT_EQ(names(), (QStringList{"Альфа", c.stored}));
        EXPECT_EQ(cell(1, NameColumn), c.stored);
        EXPECT_EQ(grid.currentIndex().row(), 1);
    }
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(DBGridTest, EnterAndEscWorkOnTheGridItselfToo)
{
    // The edit is begun on the table, so no cell editor is open and the keys reach the grid
    // itself.
    table->edit();
    table->fieldByName("Name").setValue("Omega");
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(table->state(), DataSetState::Browse);
    EXPECT_EQ(names()[0], "Альфа");

    table->edit();
    table->fieldByName("Name").setValue("Omega");
    EXPECT_EQ(cell(0, NameColumn), "Omega");  // the pending edit shows
    QTest::keyClick(&grid, Qt::Key_Enter);
    EXPECT_EQ(table->state(), DataSetState::Browse);
    EXPECT_EQ(names()[0], "Omega");
}

// The click has to save or drop the pending row first, which can shift the rows. The cursor must
// end on the record that was clicked, not on the row number it had.
TEST_F(DBGridTest, LeavingTheRowSavesItAndLandsOnTheClickedRow)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList saved;
    };
    // Each change only leaves work pending, and the click afterwards settles it. With key 1
    // changed to 9, "Гамма" is clicked at row 2 and stands at row 1 once "Альфа" has moved to the
    // end. An untouched new row is dropped, so "Гамма" goes from row 3 back to 2.
    const Case cases[] = {
        {"edited name", [&] { clickCell(0, NameColumn); type("Omega"); },
         {"Omega", "Бета", "Гамма", "Дельта"}},
        {"edited key moves the row to the end", [&] { clickCell(0, IdColumn); type("9"); },
         {"Бета", "Гамма", "Дельта", "Альфа"}},
        {"new row sorting first", [&] { QTest::keyClick(&grid, Qt::Key_Insert); clickCell(0, IdColumn); type("0"); },
         {"", "Альфа", "Бета", "Гамма", "Дельта"}},
        {"new row sorting last", [&] { QTest::keyClick(&grid, Qt::Key_Insert); clickCell(0, IdColumn); type("7"); },
         {"Альфа", "Бета", "Гамма", "Дельта", ""}},
        {"untouched new row", [&] { QTest::keyClick(&grid, Qt::Key_Insert); },
         {"Альфа", "Бета", "Гамма", "Дельта"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recreate({{1, "Альфа", 12.5}, {2, "Бета", 3.0}, {3, "Гамма", 4.0}, {4, "Дельта", 5.0}});
        c.change();
        // Without a pending edit or insert the click would have nothing to save, and the case
        // would prove nothing.
        ASSERT_NE(table->state(), DataSetState::Browse);
        // rowOf() runs before the click, so it gives the row as shown while the change is still
        // pending.
        clickCell(rowOf("Гамма"), NameColumn);
        EXPECT_EQ(table->state(), DataSetState::Browse);
        EXPECT_EQ(names(), c.saved);
        EXPECT_EQ(currentName(), "Гамма");
        EXPECT_EQ(cell(grid.currentIndex().row(), NameColumn), "Гамма");
    }
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(DBGridTest, InsertKeyAddsARowBeforeTheCursor)
{
    // Choosing the key column matters: the insert keeps the column, so the "5" typed below goes
    // into the key.
    clickCell(1, IdColumn);
    QTest::keyClick(&grid, Qt::Key_Insert);
    EXPECT_EQ(table->state(), DataSetState::Insert);
    ASSERT_EQ(grid.model()->rowCount(), 5);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(cell(1, NameColumn), "");
    EXPECT_EQ(cell(2, NameColumn), "Бета");

    type("5");
    pressInEditor(Qt::Key_Tab);  // on to the name in the same row
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(1, NameColumn));
    // Tab has already opened an editor on the name, so the whole text goes there and type() isn't
    // needed.
    typeText(editor(), "Эпсилон");
    pressInEditor(Qt::Key_Return);

    EXPECT_EQ(table->state(), DataSetState::Browse);
    EXPECT_EQ(names(), (QStringList{"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"}));
    EXPECT_EQ(currentName(), "Эпсилон");
    // Key 5 sorts after 1 to 4, so the saved row moves from row 1 to row 4 and the cursor goes
    // with it.
    EXPECT_EQ(grid.currentIndex().row(), 4);
}

TEST_F(DBGridTest, CtrlDeleteDeletesOnlyAfterYes)
{
    const QString title = controls::Application::instance().title();
    // No comes first because it leaves all four records, so the Yes pass starts from the same
    // table.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        dialogs.clear();
        dialogs.scriptAnswer(yes);
        clickCell(1, NameColumn);
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(dialogs.events(), (std::vector<Event>{{Event::Question, title, "Удалить запись?", yes ? "Yes" : "No"}}));
        const QStringList expected =
            yes ? QStringList{"Альфа", "Гамма", "Дельта"} : QStringList{"Альфа", "Бета", "Гамма", "Дельта"};
        EXPECT_EQ(names(), expected);
        EXPECT_EQ(grid.model()->rowCount(), expected.size());
    }
    // With "Бета" gone from row 1, the cursor rests on the record that followed it.
    EXPECT_EQ(currentName(), "Гамма");
    EXPECT_EQ(cell(grid.currentIndex().row(), NameColumn), "Гамма");

    dialogs.clear();
    recreate({});
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.events().empty()) << "nothing to delete, nothing asked";
}

TEST_F(DBGridTest, EngineErrorsAreTheDefaultErrorReport)
{
    // A number beyond the 16-bit field: the field refuses it, the cell shows the field again.
    clickCell(0, IdColumn);
    // 40000 is above 32767, the largest value of a signed 16-bit number.
    type("40000");
    pressInEditor(Qt::Key_Return);
    ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
    EXPECT_TRUE(dialogs.messages()[0].contains("40000")) << dialogs.describe().toStdString();
    EXPECT_EQ(cell(0, IdColumn), "1");
    EXPECT_EQ(table->state(), DataSetState::Edit) << "a refused value is not saved";
    // The refusal left the table in Edit, so the edit must be abandoned before the next part
    // starts.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(table->state(), DataSetState::Browse);

    // A duplicate key on saving: the new row stays for the user to correct.
    dialogs.clear();
    QTest::keyClick(&grid, Qt::Key_Insert);
    // Key 2 already belongs to "Бета", so the clash comes up only when the row is saved. The row
    // count of 5 below is the four stored records and the pending one.
    type("2");
    pressInEditor(Qt::Key_Return);
    ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
    EXPECT_TRUE(dialogs.messages()[0].contains("Key violation")) << dialogs.describe().toStdString();
    EXPECT_EQ(table->state(), DataSetState::Insert);
    EXPECT_EQ(grid.model()->rowCount(), 5);
}

TEST_F(DBGridTest, TextCellsTakeNoMoreThanTheFieldSize)
{
    clickCell(0, NameColumn);
    // Twelve characters are typed into a field of ten, so "kl" is cut off by the editor and no
    // error is raised.
    type("abcdefghijkl");
    auto* line = qobject_cast<QLineEdit*>(editor());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->maxLength(), 10);
    pressInEditor(Qt::Key_Return);
    EXPECT_EQ(names()[0], "abcdefghij");
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(DBGridTest, ReadOnlyGridChangesNothing)
{
    grid.setReadOnly(true);
    clickCell(1, NameColumn);
    // In a grid that can be edited, this key would open an editor. The two after it would insert
    // and ask about deleting.
    QTest::keyClicks(&grid, "x");
    QTest::keyClick(&grid, Qt::Key_Insert);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(table->state(), DataSetState::Browse);
    EXPECT_EQ(table->recNo(), 2) << "moving still works";
    EXPECT_EQ(table->recordCount(), 4);
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(DBGridTest, ClosedTableIsAnEmptyGridThatIgnoresKeys)
{
    table->close();
    // One key each for inserting, saving, abandoning, moving and typing. None may open the table
    // or raise a dialog.
    for (const Qt::Key key : {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Down, Qt::Key_A})
        QTest::keyClick(&grid, key);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_FALSE(table->isActive());
    EXPECT_TRUE(dialogs.events().empty()) << dialogs.describe().toStdString();
}

TEST_F(DBGridTest, FollowsTheDataSourceToAnotherTable)
{
    // Puts the first table on record 2, so that the check after the click can tell whether it was
    // moved along with the other.
    table->next();
    engine::Table other(*session);
    other.setDatabaseName("test");
    other.setTableName("items.db");
    other.open();
    other.last();
    source.setDataSet(&other);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    clickCell(0, NameColumn);
    EXPECT_EQ(other.recNo(), 1);
    EXPECT_EQ(table->recNo(), 2) << "the first table is no longer the grid's";
    // The other table is a local and dies before the grid and source, so it is detached first.
    source.setDataSet(nullptr);
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

// A table whose rows cannot be read (its file damaged under it) shows none, and the reason is
// the default error report once the event is over: nothing escapes into the table's signals.
TEST_F(DBGridTest, RowsThatCannotBeReadShowNoneAndAreReportedOnce)
{
    engine::Table other(*session);
    other.setDatabaseName("test");
    other.setTableName("items.db");
    // Opened while the file is still sound, so that the failure comes from reading rows and not
    // from opening.
    other.open();
    QFile file(dir.filePath("items.db"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Overwrites the file from the start with the same number of bytes, so its length stays as it
    // was and only the contents are spoilt.
    file.write(QByteArray(file.size(), '\x5a'));
    file.close();
    dialogs.clear();
    source.setDataSet(&other);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_TRUE(dialogs.events().empty()) << "reported only once the event is over";
    // The report is put off to the event loop, so it appears only when events are processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
    EXPECT_TRUE(dialogs.messages()[0].contains("items.db")) << dialogs.describe().toStdString();
    source.setDataSet(nullptr);
}

// Rows shown, then gone under the grid (another user deleted them): their cells show the mark
// in red, never an empty value, the others their values, and the failure is reported once,
// however often the grid repaints.
TEST_F(DBGridTest, CellsThatCannotBeReadShowTheMarkAndAreReportedOnce)
{
    // Shows that the row could be read before it is deleted, so the mark seen later comes from the
    // deletion.
    ASSERT_EQ(cell(1, NameColumn), QStringLiteral("Бета"));
    engine::Table other(*session);
    other.setDatabaseName("test");
    other.setTableName("items.db");
    other.open();
    // From the first record to the second, which the grid shows as row 1.
    other.next();
    other.deleteRecord();  // Бета
    QCoreApplication::processEvents();  // the rows read for this action are forgotten after it
    dialogs.clear();
    // Two passes over three unreadable cells must still leave one message in all, not one per cell
    // or per repaint.
    for (int repaint = 0; repaint < 2; ++repaint) {
        for (int row = 0; row < 4; ++row) {
            for (const int column : {IdColumn, NameColumn, PriceColumn}) {
                const QModelIndex index = grid.model()->index(row, column);
                if (row == 1) {
                    EXPECT_EQ(index.data().toString(), controls::TableModel::kUnreadable) << column;
                    EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
                } else {
                    EXPECT_NE(index.data().toString(), controls::TableModel::kUnreadable) << row << ", " << column;
                    EXPECT_FALSE(index.data(Qt::ForegroundRole).isValid());
                }
            }
        }
        grid.viewport()->repaint();
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
    }
    EXPECT_TRUE(dialogs.messages()[0].contains(QStringLiteral("Record/key deleted"))) << dialogs.describe().toStdString();
}

// A disabled source blanks the grid and keeps it off the table's changes until enabled.
TEST_F(DBGridTest, DisabledSourceShowsNothingUntilEnabled)
{
    int resets = 0;
    const QObject counting;  // ends the count with the test
    // The lambda refers to the local resets, while the grid lives on after the test body. The
    // connection ends with counting, which is destroyed before resets.
    QObject::connect(grid.model(), &QAbstractItemModel::modelReset, &counting, [&] { ++resets; });
    source.setEnabled(false);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    // Disabling the source may itself reset the model, so the count starts again from here.
    resets = 0;
    table->close();
    table->open();
    table->last();
    EXPECT_EQ(resets, 0) << "the grid followed a table it does not show";
    EXPECT_EQ(grid.model()->rowCount(), 0);

    source.setEnabled(true);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    // The table went to its last record while the source was disabled. The grid takes up that
    // position on enabling, without a further move.
    EXPECT_EQ(grid.currentIndex().row(), 3);
    table->first();
    EXPECT_EQ(grid.currentIndex().row(), 0);
}
