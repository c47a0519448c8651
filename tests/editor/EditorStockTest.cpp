/*
 * Presses the editor's stock buttons and compares the memo, status bar and dialogs with the stock
 * table as StockReader reads it through a table of its own. Both tables use the session ses1,
 * which is active only while the editor is shown, so the readers are created inside the openEditor
 * callback. The buttons cut the link between tabSklad and the medicines, and that state carries
 * over from click to click; relinkStock puts it back where a test needs to see it cut again. Tests
 * that need the full medicine list show the editor once, pick the alias again and then show it a
 * second time.
 */
#include "EditorFixture.h"

#include "controls/StatusMessage.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <sqlite3.h>

using Event = controls::RecordingDialogs::Event;

namespace {

// Empty parts are dropped so that an empty memo gives an empty list and not a list with one empty
// string. Blank lines are therefore invisible here.
QStringList memoLines()
{
    return Form7->Memo1->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

// The stock table read on its own, with no link: every row in Lek_id order.
class StockReader {
public:
    // Opens the table at once, so the session has to be active when a reader is made.
    StockReader() : table_(DataModule2->ses1)
    {
        table_.setName(QStringLiteral("stockReader"));
        table_.setDatabaseName(QStringLiteral("rariz5"));
        table_.setTableName(QStringLiteral("sklad.db"));
        // Sets the reading order and also the key that findKey searches.
        table_.setIndexFieldNames(QStringLiteral("Lek_id"));
        table_.open();
    }

    // Writes each row in the format the memo uses, so the two lists can be compared directly. The
    // cursor is left at the end of the table.
    QStringList lines()
    {
        QStringList lines;
        for (table_.first(); !table_.eof(); table_.next())
            lines << QStringLiteral("Id= %1  Остаток= %2").arg(lekId()).arg(table_.fieldByName("Ostatok").asInteger());
        return lines;
    }

    // The row must exist. A default QVariant stores null. If the key is missing, the ASSERT leaves
    // only this method and the table stays unchanged.
    void setQuantity(int lekId, const QVariant& quantity)
    {
        ASSERT_TRUE(table_.findKey({lekId}));
        table_.edit();
        table_.fieldByName("Ostatok").setValue(quantity);
        table_.post();
    }

    void deleteAll()
    {
        // The cursor is not moved: after a deletion it stands on a neighbouring row, so repeating
        // the call empties the table.
        while (!table_.isEmpty())
            table_.deleteRecord();
    }

private:
    int lekId() { return table_.fieldByName("Lek_id").asInteger(); }
    engine::Table table_;
};

// Leaves the table closed and linked to the medicines, so that a later check for a cut link
// depends on the button and not on an earlier click.
void relinkStock()
{
    engine::Table& stock = DataModule2->tabSklad;
    stock.close();
    stock.setMasterSource(&DataModule2->dsLekar);
    stock.setMasterFields(QStringLiteral("Lek_id"));
}

// Either half counts as a link, so false means that both the master source and the master fields
// are gone.
bool stockLinked()
{
    const engine::Table& stock = DataModule2->tabSklad;
    return stock.masterSource() != nullptr || !stock.masterFields().isEmpty();
}

}  // namespace

using EditorStockTest = EditorFixture;

TEST_F(EditorStockTest, ListingShowsEveryStockRowInIdOrderAndCutsTheLink)
{
    openEditor([&] {
        StockReader reader;
        reader.setQuantity(1, QVariant());  // a null quantity lists as 0
        // Taken before the click, after the quantity of row 1 has been changed.
        const QStringList expected = reader.lines();
        // Guards against two empty lists comparing equal, and gives the memo enough lines to need
        // scrolling.
        ASSERT_GE(expected.size(), 60);

        // Old text that has to vanish, which shows that the memo is cleared before the list is
        // written.
        Form7->Memo1->setPlainText(QStringLiteral("old"));
        Form7->btnShowOstat->click();
        EXPECT_EQ(memoLines(), expected);
        EXPECT_EQ(memoLines().value(0), "Id= 1  Остаток= 0");
        EXPECT_TRUE(memoLines().contains("Id= 56  Остаток= 76"));
        EXPECT_FALSE(DataModule2->tabSklad.isActive());
        EXPECT_FALSE(stockLinked());
        // The box shows the end of the list, as lines appended one by one leave it.
        QApplication::processEvents();
        // Read after the events have run, because the range of the scroll bar follows the layout
        // of the text.
        const QScrollBar* scrollBar = Form7->Memo1->verticalScrollBar();
        EXPECT_GT(scrollBar->maximum(), 0);
        EXPECT_EQ(scrollBar->value(), scrollBar->maximum());
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
    // Closing the editor closed the session, so the alias has to be picked again before the next
    // showing.
    pickAlias(0);
    openEditor([] {});
    EXPECT_FALSE(stockLinked());  // for the rest of the run
}

// A stock row holding a value its field cannot hold (a file written by another program):
// the list shows the rows before it and the damage is reported, as reading row by row does.
TEST_F(EditorStockTest, ADamagedStockRowIsReportedAfterTheRowsBeforeIt)
{
    // The test writes straight into a table file, so the alias has to be a folder of files.
    REQUIRE_FOLDER_ALIAS();
    openEditor([&] {
        // Rows 1 and 2, read while the file is still sound. The temporary reader is gone at the
        // end of this statement, before the file is changed.
        const QStringList before = StockReader().lines().mid(0, 2);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(aliasDirectory() + "/sklad.db").constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA ignore_check_constraints = ON; UPDATE data SET Ostatok = 5000000000 WHERE Lek_id = 3",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        Form7->btnShowOstat->click();
        // The failure at row 3 leaves the two lines already listed in the memo.
        EXPECT_EQ(memoLines(), before);
        ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
        EXPECT_TRUE(dialogs.messages()[0].contains(" is damaged: 5000000000 is not a valid value")) << dialogs.describe().toStdString();
    });
}

TEST_F(EditorStockTest, AnEmptyStockTableListsNothingAndReportsNothing)
{
    openEditor([&] {
        StockReader().deleteAll();
        Form7->Memo1->setPlainText(QStringLiteral("old"));
        Form7->btnShowOstat->click();
        // Compares the raw text, since memoLines would hide leftover blank lines.
        EXPECT_EQ(Form7->Memo1->toPlainText(), "");
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(EditorStockTest, FindByQuantityListsTheFirstMatchOrNothing)
{
    struct Case {
        const char* text;
        QStringList lines;
        QStringList messages;
    };
    // A quantity that exists, one that does not, and a text that is no number. The expected lines
    // are empty in the last case too, so the old text is cleared even when the conversion fails.
    const Case cases[] = {
        {"76", {"Id= 56  Остаток= 76"}, {}},
        {"77", {}, {}},
        {"abc", {}, {"'abc' is not a valid integer value"}},
    };
    openEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // The previous case cut the link and left the table open, so both are reset for each
            // case.
            relinkStock();
            dialogs.clear();
            Form7->Memo1->setPlainText(QStringLiteral("old"));
            Form7->edFind->setText(QString::fromUtf8(c.text));
            Form7->btnFind0->click();
            EXPECT_EQ(memoLines(), c.lines);
            EXPECT_EQ(dialogs.messages(), c.messages);
            // The link is cut and the table opened before the number is read; it stays open.
            EXPECT_FALSE(stockLinked());
            EXPECT_TRUE(DataModule2->tabSklad.isActive());
        }

        // Two rows with the quantity: the one with the lower Lek_id.
        DataModule2->tabSklad.close();
        // Rows 2 and 56 now both hold 76, and the search has to stop at row 2.
        StockReader().setQuantity(2, 76);
        Form7->edFind->setText(QStringLiteral("76"));
        Form7->btnFind0->click();
        EXPECT_EQ(memoLines(), QStringList{"Id= 2  Остаток= 76"});
    });
}

TEST_F(EditorStockTest, GoToMedicineMovesTheCursorAndReports)
{
    struct Case {
        const char* text;
        int lekIdAfter;
        QString status;
        QStringList messages;
    };
    // A marker put into the status bar before each click; finding it afterwards shows that the
    // button failed before it wrote a status.
    const QString unchanged = QStringLiteral("before");
    // 9999 fits the field but matches no medicine, so it only changes the status. 40000 is above
    // 32767 and is refused by the field, while x already fails as a number. In these three cases
    // the cursor stays on medicine 1.
    const Case cases[] = {
        {"76", 76, "  Нашел ! Ура !", {}},
        {"9999", 1, "  Нет такого лекарства", {}},
        {"40000", 1, unchanged, {"40000 is not a valid value for field 'Lek_id'. The allowed range is -32768 to 32767"}},
        {"x", 1, unchanged, {"'x' is not a valid integer value"}},
    };
    openEditor([] {});
    pickAlias(0);  // the later showing lists every medicine
    openEditor([&] {
        engine::Table& medicines = DataModule2->tabLekar;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            medicines.first();
            ASSERT_EQ(medicines.fieldByName("Lek_id").asInteger(), 1);
            controls::setStatusText(*Form7->stBar, unchanged);
            dialogs.clear();
            Form7->edGORec->setText(QString::fromUtf8(c.text));
            Form7->btnGoRecNo->click();
            EXPECT_EQ(medicines.fieldByName("Lek_id").asInteger(), c.lekIdAfter);
            EXPECT_EQ(Form7->stBar->currentMessage(), c.status);
            EXPECT_EQ(dialogs.messages(), c.messages);
            // Unlike Clear and Copy, this button sets its status without a beep.
            for (const Event& e : dialogs.events())
                EXPECT_NE(e.kind, Event::Beep);
        }
    });
    // The font set along with the status stays on the bar after the window has closed.
    EXPECT_TRUE(Form7->stBar->font().bold());
    EXPECT_EQ(Form7->stBar->font().pointSize(), 16);
}

TEST_F(EditorStockTest, DeletingAMedicineAfterAStockButtonStillFindsItsStockRow)
{
    struct Case {
        QPushButton* stockButton;
        int lekId;
        int quantity;
    };
    // The two buttons leave the stock table in different states: listing closes it, searching
    // leaves it open. Both cut the link, so deletion has to find the stock row of the chosen
    // medicine without its help.
    const Case cases[] = {{Form7->btnShowOstat, 56, 76}, {Form7->btnFind0, 1, 225}};
    openEditor([] {});
    pickAlias(0);  // the later showing lists every medicine
    openEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.lekId);
            c.stockButton->click();
            Form7->edGORec->setText(QString::number(c.lekId));
            Form7->btnGoRecNo->click();
            // Drops what the stock button and the move reported, so the question is the first
            // event.
            dialogs.clear();
            // Answers yes to the question, so the deletion goes through.
            dialogs.scriptAnswer(true);
            Form7->btnDel->click();
            ASSERT_FALSE(dialogs.events().empty());
            EXPECT_EQ(dialogs.events()[0].kind, Event::Question) << dialogs.describe().toStdString();
            EXPECT_EQ(dialogs.events()[0].text, QStringLiteral("На складе есть остатки этого лекарства id= %1 в количестве %2. Все равно удалить?")
                                                    .arg(c.lekId)
                                                    .arg(c.quantity));
            EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
            // The space after the number keeps id 1 from matching the line of id 10. The stock row
            // has to go together with the medicine.
            EXPECT_FALSE(StockReader().lines().join(u'\n').contains(QStringLiteral("Id= %1 ").arg(c.lekId)));
        }
    });
}
