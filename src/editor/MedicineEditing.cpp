// The editor's medicine buttons: input validation, replacing, inserting and deleting a
// medicine from the edit boxes, with its stock row.

#include "editor/Unit7.h"

#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "data/Unit2.h"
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

// Joins the parts of one message with line breaks, so a long text shows as several lines in a
// single box.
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

// Call this after ValidFields has returned true: strToInt does not report which box is wrong. The
// price is read with the same separator as in the check, so a text that passed there gives the
// same number here, and the 0 merely fills in for a text the check has already refused.
MedicineValues readValues(const TForm7& form)
{
    return {text::strToInt(form.edLek_id->text()), text::strToInt(form.edIdKategor->text()),
            text::readPrice(form.edCena->text(), text::decimalSeparator()).value_or(0)};
}

}  // namespace

// The braces fill MedicineBoxes by position and all its members are strings, so two boxes swapped
// here would still compile and be checked against each other's limits.
MedicineBoxes TForm7::medicineBoxes() const
{
    return {edLek_id->text(), edNazv1->text(), edNazv2->text(), edNazv3->text(), edIdKategor->text(), edCena->text()};
}

// Shows one message box per failed check, so an id of 0 together with an unreadable price gives
// two in a row. No table is touched.
bool TForm7::ValidFields()
{
    const QStringList errors = medicineInputErrors(medicineBoxes());
    for (const QString& error : errors)
        dialogs().showMessage(error);
    return errors.isEmpty();
}

// Converts the category box without checking it, which is why callers test ValidFields first. The
// lookup is created at the first call and kept for later ones.
bool TForm7::KategorExists()
{
    if (!categoryLookup_)
        categoryLookup_ = std::make_unique<CategoryLookup>(DataModule2->tabKategor);
    const bool found = categoryLookup_->exists(text::strToInt(edIdKategor->text()));
    if (!found)
        dialogs().showMessage(lines({QStringLiteral("Прежде добавьте в список"),
                                     QStringLiteral("категорий эту категорию: ") + edIdKategor->text()}));
    return found;
}

// A match also moves the shared medicines table to that row, as in btnGoRecNoClick, so after a
// refused insert the duplicate is the current medicine.
bool TForm7::Lek_IdExists()
{
    return DataModule2->tabLekar.findKey({text::strToInt(edLek_id->text())});
}

void TForm7::btnPostClick()
{
    if (!ValidFields() || !KategorExists())
        return;
    const MedicineValues v = readValues(*this);
    engine::Table& medicines = DataModule2->tabLekar;
    // Compared before edit(), so a refusal leaves the table out of editing. With medicine 76
    // current and 77 in the box, nothing is written.
    if (v.lekId != medicines.fieldByName(QStringLiteral("Lek_id")).asInteger()) {
        dialogs().showMessage(lines({QStringLiteral("Индекс лекарства менять нельзя."),
                                     QStringLiteral("Можно удалить лекарство и вставить новое")}));
        return;
    }
    medicines.edit();
    medicines.fieldByName(QStringLiteral("Lek_id")).setAsInteger(v.lekId);
    medicines.fieldByName(QStringLiteral("Id_kategor")).setAsInteger(v.kategorId);
    medicines.fieldByName(QStringLiteral("Nazvan1")).setValue(edNazv1->text());
    medicines.fieldByName(QStringLiteral("Nazvan2")).setValue(edNazv2->text());
    medicines.fieldByName(QStringLiteral("Nazvan3")).setValue(edNazv3->text());
    medicines.fieldByName(QStringLiteral("Cena")).setAsFloat(text::roundToCurrency(v.price));
    medicines.post();  // a failure is the default error report; the row stays in editing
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
    // Tells the two failures apart in the handler: if the insert itself failed the method ends,
    // but if the stock step failed the medicine is already in, and its new record count is still
    // reported.
    bool inserted = false;
    try {
        medicines.insertRecord({v.lekId, v.kategorId, edNazv1->text(), edNazv2->text(), edNazv3->text(), v.price});
        inserted = true;
        // Only a negative result means no stock row. A row with quantity 0 returns 0, so nothing
        // is offered.
        if (Lek_IdExistsSklad(v.lekId, false) < 0 &&
            dialogs().askYesNo(QStringLiteral("Это лекарство можно добавить в список лекарств склада"),
                               QStringLiteral("Лекарство с таким индексом: ") + edLek_id->text() +
                                   QStringLiteral(" нет в списке на складе! Добавить ?"))) {
            InsertSklad();
        }
    } catch (...) {
        dialogs().showMessage(QStringLiteral("Ошибка при вставке нового лекарства в список"));
        if (!inserted)
            return;
    }
    dialogs().beep();
    showStatus(QStringLiteral("  Новая запись вставлена. Всего записей ") + QString::number(medicines.recordCount()), 1);
}

// The medicine goes first and its stock row after it: a medicine that cannot be deleted
// (a lock, a refusing handler) keeps its stock row.
void TForm7::btnDelClick()
{
    engine::Table& medicines = DataModule2->tabLekar;
    // Kept in a variable because after deleteRecord the current row is another medicine, while the
    // stock row still has to be found by the old id.
    const int lekId = medicines.fieldByName(QStringLiteral("Lek_id")).asInteger();
    const int quantity = Lek_IdExistsSklad(lekId, false);
    // Without a stock row the medicine goes without a question. A stock row with quantity 0 still
    // leads to the question.
    if (quantity < 0) {
        medicines.deleteRecord();
    } else {
        const bool yes = dialogs().askYesNo(QStringLiteral("Удалить или нет лекарство из обоих списков?"),
                                            QStringLiteral("На складе есть остатки этого лекарства id= %1 в количестве %2. Все равно удалить?")
                                                .arg(lekId)
                                                .arg(quantity));
        if (!yes)
            return;
        medicines.deleteRecord();
        Lek_IdExistsSklad(lekId, true);
    }
    showStatus(QStringLiteral("  Запись удалена. В таблице всего %1 записей").arg(medicines.recordCount()), 1);
}

int TForm7::Lek_IdExistsSklad(int id, bool deleteIt)
{
    return stockQuantity(DataModule2->tabSklad, id, deleteIt);
}

// Takes the id from the box and not from the current row, so the box must still hold the inserted
// medicine's id. The new row's null quantity reads as 0 afterwards, so it counts as present.
void TForm7::InsertSklad()
{
    insertStockRow(DataModule2->tabSklad, text::strToInt(edLek_id->text()));
}
