/*
 * Drives the medicine editor through its buttons and checks what reaches the medicines table, the
 * stock table, the dialogs and the status bar. A typical test puts the cursor on a medicine or
 * fills the boxes, scripts the answer to a question, clicks, and then compares the recorded events
 * and the stored row. The tests share the global Form7 and DataModule2 and the fixture's recorder
 * `seen`, which is cleared after a setup that may itself record something, so that only the click
 * under test is judged. Reading a row back moves the medicines cursor, so checks on the cursor
 * come before it.
 */
#include "MedicineFixture.h"

#include "controls/DBGrid.h"
#include "engine/dataset/EngineError.h"

#include <QPushButton>
#include <QTest>

using Event = controls::RecordingDialogs::Event;
using Status = StatusWatchingDialogs::Status;
using engine::DataSetState;

namespace {

// A recorded question carries its title as well as its text, so both have to match the window's
// wording exactly.
const QString kAddStockTitle = QStringLiteral("Это лекарство можно добавить в список лекарств склада");
const QString kDeleteBothTitle = QStringLiteral("Удалить или нет лекарство из обоих списков?");

// DataModule2 is dereferenced at every call, so nothing depends on what it pointed to before the
// test began.
engine::Table& medicines() { return DataModule2->tabLekar; }

// Finds the medicine by id and returns its values in table order: id, category, the three names,
// price. That is not the order of the boxes, where the category comes fifth. An absent id gives an
// empty list, which is how the tests recognise a deleted row. The search moves the cursor, so
// after this call the medicine found is the current one.
QVariantList storedMedicine(int lekId)
{
    engine::Table& t = medicines();
    if (!t.findKey({lekId}))
        return {};
    QVariantList values;
    for (int i = 0; i < t.fieldCount(); ++i)
        values << t.field(i).value();
    return values;
}

// Asks the form's own helper: -1 means there is no stock row, while 0 may also be a row whose
// quantity is null. The false keeps the row; with true it is gone after the call.
int stockQuantity(int lekId)
{
    // Checked at each read, so the click before it is also tested for closing the stock table. It
    // cannot be an ASSERT, which only compiles in functions returning void.
    EXPECT_FALSE(DataModule2->tabSklad.isActive()) << "the stock table was left open";
    return Form7->Lek_IdExistsSklad(lekId, false);
}

}  // namespace

using MedicineChangesTest = MedicineFixture;

// btnEdit copies the current medicine into the boxes, the test overwrites four of them, and
// btnPost writes them back. The second name is left alone and must return as it was, which shows
// that the box had been filled from the row.
TEST_F(MedicineChangesTest, ReplaceWritesTheBoxesIntoTheCurrentMedicine)
{
    openUnlinkedEditor([&] {
        goToMedicine(76);
        Form7->btnEdit->click();
        Form7->edNazv1->setText("Ципрофлоксацин-Н");
        // An emptied name is stored as null, not as an empty text.
        Form7->edNazv3->setText("");
        Form7->edIdKategor->setText("5");  // another existing category
        // The comma is the decimal separator of the Russian locale set by the fixture. The fifth
        // decimal is there to be lost: 12.34567 is stored as 12.3457.
        Form7->edCena->setText("12,34567");
        seen.clear();
        Form7->btnPost->click();
        EXPECT_EQ(seen.messages(), QStringList{}) << seen.describe().toStdString();
        // A beep before the status and one after it.
        const QString copied = "  Можно редактировать данные в окнах";
        // The first beep still sees the text left by btnEdit, the second already sees the new one.
        EXPECT_EQ(seen.statusAtBeeps, (std::vector<Status>{{true, copied}, {true, "  Записано..."}}));
        EXPECT_EQ(Form7->stBar->currentMessage(), "  Записано...");
        EXPECT_EQ(medicines().state(), DataSetState::Browse);
        EXPECT_EQ(medicines().fieldByName("Lek_id").asInteger(), 76);  // the cursor stays on it
        // Read only after the cursor check, because the search would itself put the cursor on 76
        // and hide a wrong position.
        const QVariantList stored = storedMedicine(76);
        // An absent row gives an empty list, so the size must be certain before the values are
        // indexed. A failed ASSERT leaves only this lambda.
        ASSERT_EQ(stored.size(), 6);
        EXPECT_EQ(stored[1].toInt(), 5);
        EXPECT_EQ(stored[2].toString(), "Ципрофлоксацин-Н");
        EXPECT_EQ(stored[3].toString(), "Ciprofloxacinum");
        EXPECT_TRUE(stored[4].isNull());
        EXPECT_EQ(stored[5].toDouble(), 12.3457);  // rounded to the currency's four decimals
    });
}

// Each case breaks one rule, and the first name is changed in both, so an unchanged row proves
// that nothing at all was written.
TEST_F(MedicineChangesTest, ReplaceRefusesAnUnknownCategoryAndAChangedId)
{
    struct Case {
        const char* name;
        QString lekId, kategorId;
        QString message;
    };
    // Category 11 lies within the allowed 1..32000, so it passes the check of the boxes and is
    // refused only by the lookup in the categories.
    const Case cases[] = {
        {"unknown category", "76", "11", "Прежде добавьте в список\nкатегорий эту категорию: 11"},
        {"changed id", "77", "2", "Индекс лекарства менять нельзя.\nМожно удалить лекарство и вставить новое"},
    };
    openUnlinkedEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            goToMedicine(76);
            const QVariantList before = storedMedicine(76);
            Form7->btnEdit->click();
            Form7->edNazv1->setText("Другое");
            // The boxes are changed after btnEdit, which would otherwise overwrite them with the
            // current row.
            Form7->edLek_id->setText(c.lekId);
            Form7->edIdKategor->setText(c.kategorId);
            seen.clear();
            Form7->btnPost->click();
            EXPECT_EQ(seen.messages(), QStringList{c.message}) << seen.describe().toStdString();
            EXPECT_EQ(medicines().state(), DataSetState::Browse);
            EXPECT_EQ(storedMedicine(76), before);
            // 77 is a real medicine. A replace that followed the typed id instead of the cursor
            // would have renamed it.
            EXPECT_EQ(storedMedicine(77).value(2).toString(), "Ибупрофен");
        }
    });
}

// Without a current row Lek_id reads as 0, which differs from the typed 76, so the click ends in
// the refusal for a changed id and not in an engine error.
TEST_F(MedicineChangesTest, ReplaceOnAnEmptyMedicinesTableReadsTheCurrentIdAsZero)
{
    openUnlinkedEditor([&] {
        // No price is below zero, so the filter hides every medicine without deleting one.
        medicines().setFilter("Cena < 0");
        medicines().setFiltered(true);
        ASSERT_EQ(medicines().recordCount(), 0);
        // There is no row for btnEdit to copy, so the boxes are filled by hand with values that
        // pass the field checks.
        setBoxes({"76", "", "", "", "2", "1"});
        Form7->btnPost->click();
        EXPECT_EQ(seen.messages(),
                  QStringList{"Индекс лекарства менять нельзя.\nМожно удалить лекарство и вставить новое"});
        EXPECT_EQ(medicines().state(), DataSetState::Browse);
    });
}

// A save that fails is the default error report; the row stays in editing and what is
// stored stays as it was.
TEST_F(MedicineChangesTest, AFailedReplaceLeavesTheRowInEditing)
{
    openUnlinkedEditor([&] {
        goToMedicine(76);
        const QVariantList before = storedMedicine(76);
        // The hook throws in the middle of the post, standing in for a lock held elsewhere.
        medicines().beforePost = [](engine::Table&) { throw engine::EngineError("tabLekar: Record locked by another user"); };
        Form7->btnEdit->click();
        Form7->edNazv1->setText("Другое");
        seen.clear();
        Form7->btnPost->click();
        EXPECT_EQ(seen.messages(), QStringList{"tabLekar: Record locked by another user"});
        // A successful save beeps around its status, so no beep means that the success branch was
        // not reached.
        EXPECT_TRUE(seen.statusAtBeeps.empty());
        EXPECT_EQ(medicines().state(), DataSetState::Edit);
        EXPECT_EQ(medicines().fieldByName("Nazvan1").asString(), "Другое");
        medicines().beforePost = nullptr;
        // Cancelling drops the pending edit, so the comparison below reads the stored row and not
        // the typed text.
        medicines().cancel();
        EXPECT_EQ(storedMedicine(76), before);
    });
}

// Inserts twice, answering Yes and then No to the question about the stock. The ids differ, as a
// second 500 would be refused as a duplicate. The count is taken once before both rounds, so the
// status must show count + 1 and then count + 2.
TEST_F(MedicineChangesTest, InsertAddsTheMedicineAndOnYesItsStockRow)
{
    openUnlinkedEditor([&] {
        const int count = medicines().recordCount();
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(yes);
            const int id = yes ? 500 : 501;
            // The category box also takes hexadecimal, so x3 is stored as 3.
            setBoxes({QString::number(id), "Новое", "Novum", "", "x3", "12,34567"});
            seen.clear();
            seen.scriptAnswer(yes);
            Form7->btnInsert->click();
            // The whole sequence is compared, so an extra dialog, a missing beep or a question
            // asked too late fails the test.
            const std::vector<Event> expected = {
                {Event::Question, kAddStockTitle,
                 "Лекарство с таким индексом: " + QString::number(id) + " нет в списке на складе! Добавить ?",
                 yes ? "Yes" : "No"},
                {Event::Beep, {}, {}, {}},
                {Event::Beep, {}, {}, {}},
            };
            EXPECT_EQ(seen.events(), expected) << seen.describe().toStdString();
            const QString status = "  Новая запись вставлена. Всего записей " + QString::number(count + (yes ? 1 : 2));
            EXPECT_EQ(Form7->stBar->currentMessage(), status);
            EXPECT_EQ(medicines().fieldByName("Lek_id").asInteger(), id);  // the cursor is on the new row
            // Beep, the status font, beep, the text.
            const QString previous = yes ? QString() : "  Новая запись вставлена. Всего записей " + QString::number(count + 1);
            // In the first round the bar goes from plain to bold while still empty. In the second
            // it is bold from the start and shows the first round's text at both beeps, since the
            // new text comes after them.
            EXPECT_EQ(seen.statusAtBeeps, (std::vector<Status>{{!yes, previous}, {true, previous}}));

            EXPECT_EQ(storedMedicine(id), (QVariantList{id, 3, "Новое", "Novum", QVariant(), 12.34567}));  // price as read
            EXPECT_EQ(stockQuantity(id), yes ? 0 : -1);  // a stock row with a null quantity reads 0
        }
    });
}

// The old name must survive as well as the count: an insert that turned into a replace would keep
// the count but change the name.
TEST_F(MedicineChangesTest, InsertRefusesAnExistingId)
{
    openUnlinkedEditor([&] {
        const int count = medicines().recordCount();
        setBoxes({"76", "Новое", "", "", "3", "1"});
        Form7->btnInsert->click();
        EXPECT_EQ(seen.messages(), QStringList{"Лекарство с таким индексом: 76 уже есть в списке. Измените индекс"});
        EXPECT_EQ(medicines().recordCount(), count);
        EXPECT_EQ(storedMedicine(76).value(2).toString(), "Ципрофлоксацин");
    });
}

// An insert can fail at two points, and both give the same message. If the medicine is refused
// nothing is stored; if only its stock row is refused the medicine stays, because the two writes
// are not undone together.
TEST_F(MedicineChangesTest, InsertFailuresAreReported)
{
    openUnlinkedEditor([&] {
        const int count = medicines().recordCount();
        // The medicine is refused: the message, and nothing more.
        medicines().beforePost = [](engine::Table&) { throw engine::EngineError("tabLekar: Table is busy"); };
        setBoxes({"500", "Новое", "", "", "3", "1"});
        Form7->btnInsert->click();
        EXPECT_EQ(seen.messages(), QStringList{"Ошибка при вставке нового лекарства в список"});
        EXPECT_TRUE(seen.statusAtBeeps.empty());
        EXPECT_EQ(medicines().recordCount(), count);
        // Unlike a failed replace, which stays in editing, a failed insert is given up and the
        // table returns to browsing.
        EXPECT_EQ(medicines().state(), DataSetState::Browse);
        medicines().beforePost = nullptr;

        // The stock row is refused: the medicine stays, then the message and the status.
        seen.clear();
        // The boxes still hold 500, and the first attempt stored nothing, so the same id can be
        // inserted now.
        DataModule2->tabSklad.beforePost = [](engine::Table&) { throw engine::EngineError("tabSklad: Table is busy"); };
        seen.scriptAnswer(true);
        Form7->btnInsert->click();
        // The question, the error message and the two beeps of the status make four. The size is
        // asserted because the events are indexed next.
        ASSERT_EQ(seen.events().size(), 4u) << seen.describe().toStdString();
        EXPECT_EQ(seen.events()[0].kind, Event::Question);
        EXPECT_EQ(seen.events()[1].text, "Ошибка при вставке нового лекарства в список");
        EXPECT_EQ(Form7->stBar->currentMessage(), "  Новая запись вставлена. Всего записей " + QString::number(count + 1));
        DataModule2->tabSklad.beforePost = nullptr;
        EXPECT_EQ(storedMedicine(500).value(2).toString(), "Новое");
        EXPECT_EQ(stockQuantity(500), -1);
    });
}

// The cases share one database, so their order counts: medicine 76 has to survive the No before
// the Yes deletes it. The record count is read afresh in each round for the same reason.
TEST_F(MedicineChangesTest, DeleteRemovesTheMedicineAndAfterAQuestionItsStock)
{
    struct Case {
        const char* name;
        int lekId;
        std::optional<bool> answer;  // none: no question
        bool deleted;
    };
    const Case cases[] = {
        {"no stock row: no question", 17, std::nullopt, true},
        {"stock, answered No", 76, false, false},
        {"stock, answered Yes", 76, true, true},
    };
    openUnlinkedEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            goToMedicine(c.lekId);
            const int count = medicines().recordCount();
            const QString statusBefore = Form7->stBar->currentMessage();
            // Taken before the click, since the question must quote it and a No must leave it
            // unchanged. The click deletes the current medicine, so this read must not move the
            // medicines cursor. For medicine 17 it is -1, the same value as after a delete.
            const int quantity = stockQuantity(c.lekId);
            seen.clear();
            if (c.answer)
                seen.scriptAnswer(*c.answer);
            Form7->btnDel->click();

            std::vector<Event> expected;
            if (c.answer)
                expected.push_back({Event::Question, kDeleteBothTitle,
                                    QStringLiteral("На складе есть остатки этого лекарства id= %1 в количестве %2. Все равно удалить?")
                                        .arg(c.lekId)
                                        .arg(quantity),
                                    *c.answer ? "Yes" : "No"});
            if (c.deleted)
                expected.push_back({Event::Beep, {}, {}, {}});
            EXPECT_EQ(seen.events(), expected) << seen.describe().toStdString();
            EXPECT_EQ(storedMedicine(c.lekId).isEmpty(), c.deleted);
            EXPECT_EQ(stockQuantity(c.lekId), c.deleted ? -1 : quantity);
            if (c.deleted) {
                EXPECT_EQ(seen.statusAtBeeps, (std::vector<Status>{{true, statusBefore}}));  // after the font, before the text
                EXPECT_EQ(Form7->stBar->currentMessage(),
                          QStringLiteral("  Запись удалена. В таблице всего %1 записей").arg(count - 1));
            } else {
                // After a No there is neither a beep nor a new status.
                EXPECT_EQ(Form7->stBar->currentMessage(), statusBefore);
            }
        }
    });
}

// Once the editor has been closed the medicines no longer follow the categories: a click
// in the categories' grid leaves them on the medicine the user went to, so the delete asks
// about that one.
TEST_F(MedicineChangesTest, AClickOnACategoryLeavesTheMedicineToDelete)
{
    openUnlinkedEditor([&] {
        Form7->edGORec->setText(QStringLiteral("76"));
        Form7->btnGoRecNo->click();
        // Pins the starting point: the rest proves something only if the user really is on
        // medicine 76.
        ASSERT_EQ(medicines().fieldByName("Lek_id").asInteger(), 76);
        controls::DBGrid& grid = *Form7->DBGrid2;
        engine::Table& categories = DataModule2->tabKategor;
        // If the categories were already on their first row the click would move nothing and the
        // test would pass without proving anything.
        ASSERT_NE(categories.recNo(), 1);
        const QRect firstRow = grid.visualRect(grid.model()->index(0, 1));
        // A cell that is not laid out has an invalid rectangle, and a click at its centre would
        // miss the row.
        ASSERT_TRUE(firstRow.isValid());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, firstRow.center());
        ASSERT_EQ(categories.recNo(), 1);

        seen.clear();
        // The answer is No, so the medicine is still there for the checks that follow.
        seen.scriptAnswer(false);
        Form7->btnDel->click();
        ASSERT_FALSE(seen.events().empty());
        EXPECT_EQ(seen.events()[0].text,
                  QStringLiteral("На складе есть остатки этого лекарства id= 76 в количестве %1. Все равно удалить?")
                      .arg(stockQuantity(76)));
        EXPECT_EQ(medicines().fieldByName("Lek_id").asInteger(), 76);
        EXPECT_FALSE(storedMedicine(1).isEmpty());
    });
}

// Zero in stock still counts as a stock row, because only -1 means there is none. The question is
// therefore asked even for a quantity of 0, and a Yes removes both rows.
TEST_F(MedicineChangesTest, AnInsertedMedicineIsDeletedWithItsEmptyStockRow)
{
    openUnlinkedEditor([&] {
        setBoxes({"500", "Новое", "", "", "3", "1"});
        seen.scriptAnswer(true);
        Form7->btnInsert->click();
        ASSERT_EQ(stockQuantity(500), 0);
        // Drops the insert's own question, so that the first event below belongs to the delete.
        seen.clear();
        seen.scriptAnswer(true);
        Form7->btnDel->click();  // the cursor is still on the new medicine
        ASSERT_FALSE(seen.events().empty());
        EXPECT_EQ(seen.events()[0].text, "На складе есть остатки этого лекарства id= 500 в количестве 0. Все равно удалить?");
        EXPECT_TRUE(storedMedicine(500).isEmpty());
        EXPECT_EQ(stockQuantity(500), -1);
    });
}

// A medicine that cannot be deleted keeps its stock row.
TEST_F(MedicineChangesTest, AMedicineThatCannotBeDeletedKeepsItsStockRow)
{
    openUnlinkedEditor([&] {
        goToMedicine(76);
        const QVariantList before = storedMedicine(76);
        // Refuses the medicine after the user has said Yes. A delete that began with the stock row
        // would already have lost it by then.
        medicines().beforeDelete = [](engine::Table&) { throw engine::EngineError("tabLekar: Record locked by another user"); };
        seen.scriptAnswer(true);
        Form7->btnDel->click();
        medicines().beforeDelete = nullptr;
        // Just the question and the error: a beep would mean that the success branch ran.
        ASSERT_EQ(seen.events().size(), 2u) << seen.describe().toStdString();
        EXPECT_EQ(seen.events()[0].kind, Event::Question);
        EXPECT_EQ(seen.events()[1].text, "tabLekar: Record locked by another user");  // and no status
        EXPECT_EQ(Form7->stBar->currentMessage(), "");
        EXPECT_EQ(storedMedicine(76), before);
        EXPECT_EQ(stockQuantity(76), 210);
    });
}

// The stock helpers find a medicine's row whatever medicine the stock table follows, and
// leave it closed, linked and filtered as it was.
TEST_F(MedicineChangesTest, StockHelpersIgnoreTheStockLinkAndLeaveTheTableClosed)
{
    openUnlinkedEditor([&] {
        engine::Table& stock = DataModule2->tabSklad;
        // Through this link the stock table shows the rows of the current medicine only, so the
        // helpers have to lift it to find another one and then restore it.
        ASSERT_EQ(stock.masterFields(), "Lek_id");
        // Opened on purpose, so that the helper starts from an active, linked table and still has
        // to leave it closed.
        stock.open();
        goToMedicine(1);  // the stock table follows medicine 1
        EXPECT_EQ(Form7->Lek_IdExistsSklad(76, false), 210);
        EXPECT_FALSE(stock.isActive());
        EXPECT_EQ(stock.masterFields(), "Lek_id");
        EXPECT_EQ(Form7->Lek_IdExistsSklad(500, false), -1);
        // InsertSklad takes the id from this box, not from the current medicine, which is still
        // another one.
        Form7->edLek_id->setText("500");
        Form7->InsertSklad();
        EXPECT_FALSE(stock.isActive());
        // With true the helper returns the quantity, here a null read as 0, and removes the row,
        // so the next lookup gives -1.
        EXPECT_EQ(Form7->Lek_IdExistsSklad(500, true), 0);
        EXPECT_EQ(Form7->Lek_IdExistsSklad(500, false), -1);
        EXPECT_EQ(stock.masterFields(), "Lek_id");
        EXPECT_EQ(stock.filter(), "");
        EXPECT_FALSE(stock.isFiltered());
        // A filter of the stock table's own is put back as it was.
        stock.setFilter(QStringLiteral("Ostatok > 1000"));
        // The filter text is set but not switched on. Both halves have to come back, the text and
        // the off state.
        EXPECT_EQ(Form7->Lek_IdExistsSklad(76, false), 210);
        EXPECT_EQ(stock.filter(), "Ostatok > 1000");
        EXPECT_FALSE(stock.isFiltered());
        EXPECT_TRUE(seen.events().empty()) << seen.describe().toStdString();
    });
}
