/*
 * Judges the medicine boxes as plain text, then answers separately whether a category id is in the
 * table. The text checks add their messages to one shared list and open no table, so they can run
 * first and leave the lookup with a number that converts.
 */
#include "editor/MedicineValidation.h"

#include "engine/dataset/FieldValue.h"
#include "text/DecimalSeparator.h"
#include "text/IntegerReading.h"
#include "text/PriceReading.h"

namespace {

constexpr int kMinId = 1;
constexpr int kMaxId = 32000;
// The price message spells out its range as text, so a change here needs the same change there;
// the id message takes its bounds from the constants.
constexpr double kMaxPrice = 10000;

// An id box: a position message when the text is no whole number, else a range message.
void checkId(const QString& text, const QString& positionName, const QString& rangeName, QStringList& errors)
{
    const text::IntegerReading id = text::readInteger(text);
    if (!id.ok)
        errors << QStringLiteral("Ошибка в %1 -й позиции числа %2").arg(id.errorPos).arg(positionName);
    else if (id.value < kMinId || id.value > kMaxId)
        errors << QStringLiteral("%1 должно быть в диапазоне %2..%3").arg(rangeName).arg(kMinId).arg(kMaxId);
}

// Tests the upper limit alone: an empty name passes, 30 characters pass a limit of 30, and 31
// fail.
void checkLength(const QString& text, int limit, const QString& name, QStringList& errors)
{
    // Characters as the table counts them (a surrogate pair is one).
    if (engine::FieldValue::characterCount(text) > limit)
        errors << QStringLiteral("Длина %1 превышает %2").arg(name).arg(limit);
}

}  // namespace

QStringList medicineInputErrors(const MedicineBoxes& boxes)
{
    QStringList errors;
    checkId(boxes.lekId, QStringLiteral("Lek_id"), QStringLiteral("Lek_id"), errors);
    checkLength(boxes.name1, 30, QStringLiteral("Названия1"), errors);
    checkLength(boxes.name2, 30, QStringLiteral("Названия2"), errors);
    checkLength(boxes.name3, 40, QStringLiteral("Названия3"), errors);
    checkId(boxes.kategorId, QStringLiteral("Категория(Id)"), QStringLiteral("IdKategor"), errors);
    const std::optional<double> price = text::readPrice(boxes.price, text::decimalSeparator());
    if (!price)
        errors << QStringLiteral("Ошибка в цене");
    else if (*price < 0 || *price > kMaxPrice)
        errors << QStringLiteral("Цена должна быть в диапазоне 0..10000");
    return errors;
}

// Shares the session of the given table and keeps a reference to it, so that table must outlive
// the lookup. The index on Id_kategor makes findKey compare category ids.
CategoryLookup::CategoryLookup(engine::Table& categories) : categories_(categories), byId_(categories.session())
{
    byId_.setName(categories.name() + QStringLiteral("ById"));
    byId_.setIndexFieldNames(QStringLiteral("Id_kategor"));
}

bool CategoryLookup::exists(int categoryId)
{
    categories_.checkBrowseMode();
    // The shared table may have been re-pointed at another alias since the last lookup.
    byId_.setDatabaseName(categories_.databaseName());
    byId_.setTableName(categories_.tableName());
    byId_.open();
    bool found = false;
    try {
        found = byId_.findKey({categoryId});
    } catch (...) {
        // Closed on failure too, so the next call again sets the names on a closed table.
        byId_.close();
        throw;
    }
    byId_.close();
    return found;
}
