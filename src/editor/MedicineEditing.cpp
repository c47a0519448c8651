// The editor's medicine buttons: input validation, replacing, inserting and deleting a
// medicine from the edit boxes, with its stock row.

#include "editor/Unit7.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "data/Unit2.h"
#include "engine/dataset/EngineError.h"
#include "editor/StockRows.h"
#include "text/Currency.h"
#include "text/DecimalSeparator.h"
#include "text/IntegerReading.h"
#include "text/PriceReading.h"

#include <QLineEdit>

namespace {

controls::Dialogs& dialogs()
{
    return controls::Application::instance().dialogs();
}

// An empty part comes out as a blank line; showChangedElsewhere uses that to set the medicine's
// current values apart from the sentences around them.
QString lines(const QStringList& parts)
{
    return parts.join(QLatin1Char('\n'));
}

// The boxes' values, read once validation has passed.
struct MedicineValues {
    int lekId;
    int kategorId;
    double price;
};

// Both callers run ValidFields first, so the texts already count as numbers here. Without that
// check an unreadable price would quietly become 0 through value_or.
MedicineValues readValues(const TForm7& form)
{
    return {text::strToInt(form.edLek_id->text()), text::strToInt(form.edIdKategor->text()),
            text::readPrice(form.edCena->text(), text::decimalSeparator()).value_or(0)};
}

}  // namespace

// The order must follow the members of MedicineBoxes. All six are QString, so two swapped boxes
// would still compile and be checked by each other's rules.
MedicineBoxes TForm7::medicineBoxes() const
{
    return {edLek_id->text(), edNazv1->text(), edNazv2->text(), edNazv3->text(), edIdKategor->text(), edCena->text()};
}

// Each failed check gets a message of its own, so three bad boxes mean three dialogs in a row.
// True only when there was none.
bool TForm7::ValidFields()
{
    const QStringList errors = medicineInputErrors(medicineBoxes());
    for (const QString& error : errors)
        dialogs().showMessage(error);
    return errors.isEmpty();
}

// Reads the box as a number, so it must come after ValidFields; the callers ensure this with the
// short-circuit of "||".
bool TForm7::KategorExists()
{
    // Made at the first check and kept for later ones. It refers to the shared categories table
    // and does not own it.
    if (!categoryLookup_)
        categoryLookup_ = std::make_unique<CategoryLookup>(DataModule2->tabKategor);
    const bool found = categoryLookup_->exists(text::strToInt(edIdKategor->text()));
    if (!found)
        dialogs().showMessage(lines({QStringLiteral("Прежде добавьте в список"),
                                     QStringLiteral("категорий эту категорию: ") + edIdKategor->text()}));
    return found;
}

// Unlike the category lookup, this searches the shared medicines table itself. A hit leaves that
// table on the found row, so a refused insert also brings up the medicine that already has the id.
bool TForm7::Lek_IdExists()
{
    return DataModule2->tabLekar.findKey({text::strToInt(edLek_id->text())});
}

// Notes which row the boxes were filled from and what every field held then, for btnPostClick to
// compare against. With no current row there is nothing to come back to, and an earlier copy is
// dropped.
void TForm7::rememberCopy()
{
    engine::Table& medicines = DataModule2->tabLekar;
    const engine::Bookmark row = medicines.getBookmark();
    if (row.isEmpty())
        copied_.reset();
    else
        copied_ = CopiedMedicine{medicines.databaseName(), row, medicines.recordValues()};
}

// Compares the place and not the texts: boxes the user has typed over still count as a copy of
// their row. The alias is part of the check because a bookmark means something only in the
// database it was taken from.
bool TForm7::boxesHoldCopyOfCurrentMedicine() const
{
    const engine::Table& medicines = DataModule2->tabLekar;
    return copied_ && copied_->alias == medicines.databaseName() && copied_->row == medicines.getBookmark();
}

// The boxes hold a copy of this medicine (by its id), and another workstation deleted its row.
bool TForm7::copiedMedicineDeletedElsewhere(int lekId) const
{
    const engine::Table& medicines = DataModule2->tabLekar;
    // Value 0 is Lek_id, the first field in the record. An empty list would give 0 here, which
    // matches no validated id, as those start at 1.
    return copied_ && copied_->alias == medicines.databaseName() && copied_->values.value(0).toInt() == lekId &&
           !medicines.bookmarkedRowExists(copied_->row);
}

void TForm7::showChangedElsewhere(int lekId)
{
    const QString head = QStringLiteral("Лекарство Lek_id=%1 ").arg(lekId);
    // Where the cursor stands after the caller's refresh or cancel tells the two cases apart:
    // still on this id, the row was changed; on another row or on none, it was deleted. The
    // bookmark is tested first, so that no field is read without a row.
    if (!DataModule2->tabLekar.getBookmark().isEmpty() &&
        DataModule2->tabLekar.fieldByName(QStringLiteral("Lek_id")).asInteger() == lekId) {
        const MedicineBoxes now = currentMedicineTexts();
        dialogs().showMessage(lines({head + QStringLiteral("изменили на другом рабочем месте. Ничего не записано."),
                                     QString(),
                                     QStringLiteral("Сейчас в таблице:"),
                                     QStringLiteral("Название1: ") + now.name1,
                                     QStringLiteral("Название2: ") + now.name2,
                                     QStringLiteral("Название3: ") + now.name3,
                                     QStringLiteral("Категория (Id): ") + now.kategorId,
                                     QStringLiteral("Цена: ") + now.price,
                                     QString(),
                                     QStringLiteral("Скопируйте запись в окна заново и решите, что записать.")}));
    } else {
        dialogs().showMessage(head + QStringLiteral("удалили на другом рабочем месте. Ничего не записано."));
    }
}

// Replaces the current medicine with the boxes' values. All refusals come before edit(), so a
// refused replacement leaves the table out of editing; only a conflict found by post() has to be
// cancelled.
void TForm7::btnPostClick()
{
    if (!ValidFields() || !KategorExists())
        return;
    const MedicineValues v = readValues(*this);
    engine::Table& medicines = DataModule2->tabLekar;
    // Must precede the id comparison. Once the row is gone the cursor can end up on a neighbour,
    // and the user would be told that the id may not be changed instead of that the medicine was
    // deleted.
    if (copiedMedicineDeletedElsewhere(v.lekId)) {
        medicines.refresh();  // its neighbour, in the bound boxes too
        showChangedElsewhere(v.lekId);
        return;
    }
    // The boxes may only replace the row with the same id. With 12 in the box and the cursor on
    // medicine 15, nothing is written.
    if (v.lekId != medicines.fieldByName(QStringLiteral("Lek_id")).asInteger()) {
        dialogs().showMessage(lines({QStringLiteral("Индекс лекарства менять нельзя."),
                                     QStringLiteral("Можно удалить лекарство и вставить новое")}));
        return;
    }
    const bool fromCopy = boxesHoldCopyOfCurrentMedicine();
    medicines.edit();
    // Boxes filled by hand, or copied from another row, have no earlier values to compare, so
    // post() then gets none.
    if (fromCopy) {
        // Every field is written, so every field must still be as copied.
        std::vector<std::pair<int, QVariant>> seen;
        // The index is the field's number, as recordValues lists the values in field order.
        for (int i = 0; i < copied_->values.size(); ++i)
            seen.emplace_back(i, copied_->values[i]);
        medicines.setSeenValues(seen);
    }
    medicines.fieldByName(QStringLiteral("Lek_id")).setAsInteger(v.lekId);
    medicines.fieldByName(QStringLiteral("Id_kategor")).setAsInteger(v.kategorId);
    medicines.fieldByName(QStringLiteral("Nazvan1")).setValue(edNazv1->text());
    medicines.fieldByName(QStringLiteral("Nazvan2")).setValue(edNazv2->text());
    medicines.fieldByName(QStringLiteral("Nazvan3")).setValue(edNazv3->text());
    medicines.fieldByName(QStringLiteral("Cena")).setAsFloat(text::roundToCurrency(v.price));
    try {
        medicines.post();  // any other failure is the default error report; the row stays in editing
    } catch (const engine::EngineError& error) {
        if (error.kind() != engine::EngineError::Kind::RecordChanged)
            throw;
        // Nothing was written: the boxes keep what the user typed, the bound boxes and the
        // message show what the medicine holds now, and the user copies it again to decide.
        medicines.cancel();
        showChangedElsewhere(v.lekId);
        return;
    }
    // Without this a second press would compare the row with its values from before this write,
    // and report the user's own change as somebody else's.
    rememberCopy();  // what the boxes hold is now what the row holds
    dialogs().beep();
    showStatus(QStringLiteral("  Записано..."));
    dialogs().beep();
}

void TForm7::btnInsertClick()
{
    if (!ValidFields() || !KategorExists())
        return;
    if (Lek_IdExists()) {
        dialogs().showMessage(QStringLiteral("Лекарство с таким индексом: ") + edLek_id->text() +
                              QStringLiteral(" уже есть в списке. Измените индекс"));
        return;
    }
    const MedicineValues v = readValues(*this);
    engine::Table& medicines = DataModule2->tabLekar;
    // Tells the catch block which half failed: the medicine itself, or the stock row offered after
    // it.
    bool inserted = false;
    try {
        medicines.insertRecord({v.lekId, v.kategorId, edNazv1->text(), edNazv2->text(), edNazv3->text(), v.price});
        inserted = true;
        // Only a negative result means there is no stock row. A row with quantity 0 counts as
        // present, and no question is asked.
        if (Lek_IdExistsSklad(v.lekId, false) < 0 &&
            dialogs().askYesNo(QStringLiteral("Это лекарство можно добавить в список лекарств склада"),
                               QStringLiteral("Лекарство с таким индексом: ") + edLek_id->text() +
                                   QStringLiteral(" нет в списке на складе! Добавить ?"))) {
            InsertSklad();
        }
    } catch (...) {
        dialogs().showMessage(QStringLiteral("Ошибка при вставке нового лекарства в список"));
        // When only the stock part failed, the medicine is already in the table, so the new record
        // count is still shown after the message.
        if (!inserted)
            return;
    }
    dialogs().beep();
    showStatus(QStringLiteral("  Новая запись вставлена. Всего записей ") + QString::number(medicines.recordCount()), 1);
}

// The medicine goes first and its stock row after it: a medicine that cannot be deleted
// (a lock, a refusing handler) keeps its stock row. The question shows the stock row's
// quantity: both go only while that row is still as the question showed it.
void TForm7::btnDelClick()
{
    engine::Table& medicines = DataModule2->tabLekar;
    engine::Table& stock = DataModule2->tabSklad;
    const int lekId = medicines.fieldByName(QStringLiteral("Lek_id")).asInteger();
    const std::optional<StockRow> shown = stockRowOf(stock, lekId);
    // Without a stock row there is no quantity to warn about, so this method asks nothing.
    if (!shown) {
        medicines.deleteRecord();
    } else {
        const bool yes = dialogs().askYesNo(QStringLiteral("Удалить или нет лекарство из обоих списков?"),
                                            QStringLiteral("На складе есть остатки этого лекарства id= %1 в количестве %2. Все равно удалить?")
                                                .arg(lekId)
                                                .arg(shown->quantity));
        if (!yes)
            return;
        // Unequal when the row has gone or when any field differs, not just the quantity. If the
        // question showed 5 and the row now holds 4, both records stay.
        if (stockRowOf(stock, lekId) != shown) {
            showStockChangedElsewhere(lekId, false);
            return;
        }
        medicines.deleteRecord();
        if (!deleteStockRowAsShown(stock, lekId, *shown))
            showStockChangedElsewhere(lekId, true);  // changed in the moment between the two
    }
    // Also reached when the stock row was kept, since the medicine is deleted by then.
    showStatus(QStringLiteral("  Запись удалена. В таблице всего %1 записей").arg(medicines.recordCount()), 1);
}

void TForm7::showStockChangedElsewhere(int lekId, bool medicineDeleted)
{
    // Read afresh, so that the message gives the quantity of this moment; no row now means it was
    // deleted.
    const std::optional<StockRow> now = stockRowOf(DataModule2->tabSklad, lekId);
    QString text = QStringLiteral("Запись склада лекарства id= %1 ").arg(lekId) +
                   (now ? QStringLiteral("изменили на другом рабочем месте, пока шёл вопрос: теперь в количестве %1.")
                              .arg(now->quantity)
                        : QStringLiteral("удалили на другом рабочем месте, пока шёл вопрос."));
    text += medicineDeleted ? QStringLiteral(" Лекарство удалено, запись склада оставлена.")
                            : QStringLiteral(" Ничего не удалено.");
    dialogs().showMessage(text);
}

int TForm7::Lek_IdExistsSklad(int id, bool deleteIt)
{
    return stockQuantity(DataModule2->tabSklad, id, deleteIt);
}

void TForm7::InsertSklad()
{
    // The id comes from the box, which btnInsertClick has validated before it gets here.
    insertStockRow(DataModule2->tabSklad, text::strToInt(edLek_id->text()));
}
