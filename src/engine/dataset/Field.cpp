/*
 * Gives typed access to one column of a table's current row. A field object keeps only the table
 * and a column index, so each read fetches the value from the table anew and converts it by the
 * column's type. The typed setters all wrap their argument in a QVariant and meet in setValue(),
 * which has FieldValue convert and check it before the table receives it.
 */
#include "Field.h"

#include "EngineError.h"
#include "FieldValue.h"
#include "Table.h"
#include "text/ConversionError.h"
#include "text/DecimalSeparator.h"
#include "text/IntegerReading.h"
#include "text/NumberFormat.h"
#include "text/PriceReading.h"

#include <cmath>
#include <limits>

namespace engine {

const FieldDef& Field::def() const
{
    const QList<FieldDef>& defs = table_->fieldDefs();
    if (index_ < 0 || index_ >= defs.size())
        table_->fail(QStringLiteral("Field index %1 out of range").arg(index_));
    return defs[index_];
}

QVariant Field::value() const
{
    return table_->currentValue(index_);
}

bool Field::isNull() const
{
    return value().isNull();
}

qint32 Field::asInteger() const
{
    const QVariant current = value();
    if (current.isNull())
        return 0;
    // Text is parsed and money is rounded; the default branch serves the integer columns, whose
    // ranges all fit in qint32.
    switch (type()) {
    case FieldType::Text:
        try {
            return text::strToInt(current.toString());
        } catch (const text::ConversionError& error) {
            // Rethrown as the engine's own error type, with the message unchanged, so that callers
            // need to catch only EngineError.
            throw EngineError(error.message());
        }
    case FieldType::Money: {
        // Halves round away from zero: 2.5 reads as 3 and -2.5 as -3.
        const double rounded = std::round(current.toDouble());
        // Written as a negated "inside the range" test because every comparison with NaN is false:
        // NaN is refused here too and never reaches the cast, which would be undefined for it.
        if (!(rounded >= double(std::numeric_limits<qint32>::min())
              && rounded <= double(std::numeric_limits<qint32>::max()))) {
            throw EngineError(QStringLiteral("%1 is not a valid integer value")
                                  .arg(text::formatGeneral(current.toDouble(), text::decimalSeparator())));
        }
        return qint32(rounded);
    }
    default:
        return current.toInt();
    }
}

QString Field::asString() const
{
    const QVariant current = value();
    if (current.isNull())
        return {};
    if (type() == FieldType::Money)
        return text::formatGeneral(current.toDouble(), text::decimalSeparator());
    return current.toString();
}

double Field::asFloat() const
{
    const QVariant current = value();
    if (current.isNull())
        return 0;
    if (type() == FieldType::Text) {
        const std::optional<double> number = text::readPrice(current.toString(), text::decimalSeparator());
        if (!number)
            throw EngineError(QStringLiteral("'%1' is not a valid floating point value").arg(current.toString()));
        return *number;
    }
    return current.toDouble();
}

// The table's state is checked before the value, so writing to a table that is not being
// edited reports that rather than a problem with the value.
void Field::setValue(const QVariant& value)
{
    if (table_->state() != DataSetState::Edit && table_->state() != DataSetState::Insert)
        table_->fail(QStringLiteral("Dataset not in edit or insert mode"));
    // The check runs while the arguments are evaluated, so when it throws, setCurrentValue() is
    // not called and the pending edit stays as it was.
    table_->setCurrentValue(index_, checkedValue(def(), value));
}

void Field::setAsInteger(qint32 value)
{
    setValue(QVariant(value));
}

void Field::setAsString(const QString& value)
{
    setValue(QVariant(value));
}

void Field::setAsFloat(double value)
{
    setValue(QVariant(value));
}

void Field::clear()
{
    setValue(QVariant());
}

QVariant Field::checkedValue(const FieldDef& def, const QVariant& value)
{
    return FieldValue::checked(def, value);
}

}  // namespace engine
