/*
 * Turns an arbitrary QVariant into the value a column may store, in two stages. Conversion brings
 * the input to the column's kind and hands back an error text when it cannot be read; fitting then
 * applies the column's limits, rounds and throws EngineError. checked() runs both in that order
 * and turns a conversion error into an exception. Null passes through both stages as null.
 */
#include "FieldValue.h"

#include "EngineError.h"
#include "text/DecimalSeparator.h"
#include "text/IntegerReading.h"
#include "text/NumberFormat.h"
#include "text/PriceReading.h"

#include <cmath>
#include <limits>

namespace engine {

namespace {

// Both ends are allowed values.
struct Range {
    qint64 low, high;
};

// An empty result means the type is not an integer one, which is how fit() tells such columns from
// Money and Text.
std::optional<Range> integerRange(FieldType type)
{
    switch (type) {
    case FieldType::Int16:
        return Range{-32768, 32767};
    case FieldType::UInt16:
        return Range{0, 65535};
    case FieldType::Int32:
        return Range{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    default:
        return std::nullopt;
    }
}

// Bool counts as a whole number, so true becomes 1 in an integer or money column and "1" in a text
// column.
bool isIntegral(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

QString numberText(double value)
{
    return text::formatGeneral(value, text::decimalSeparator());
}

// A floating value stays a double here, fraction included; fitInteger() rounds it, so that a range
// error can show the number as it was given.
FieldValue::Converted toInteger(const QVariant& value)
{
    if (isIntegral(value))
        return {QVariant(value.toLongLong()), {}};
    if (isFloating(value))
        return {QVariant(value.toDouble()), {}};
    const QString text = value.toString();
    const text::IntegerReading reading = text::readInteger(text);
    if (!reading.ok)
        return {std::nullopt, QStringLiteral("'%1' is not a valid integer value").arg(text)};
    return {QVariant(qint64(reading.value)), {}};
}

FieldValue::Converted toMoney(const QVariant& value)
{
    if (isIntegral(value) || isFloating(value))
        return {QVariant(value.toDouble()), {}};
    const QString text = value.toString();
    const std::optional<double> price = text::readPrice(text, text::decimalSeparator());
    if (!price)
        return {std::nullopt, QStringLiteral("'%1' is not a valid floating point value").arg(text)};
    return {QVariant(*price), {}};
}

// Floating numbers are written with the current decimal separator, the same one toMoney() reads
// text with.
FieldValue::Converted toText(const QVariant& value)
{
    if (isIntegral(value))
        return {QVariant(QString::number(value.toLongLong())), {}};
    if (isFloating(value))
        return {QVariant(numberText(value.toDouble())), {}};
    return {QVariant(value.toString()), {}};
}

[[noreturn]] void throwRange(const QString& shown, const FieldDef& def, Range range)
{
    throw EngineError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                          .arg(shown, def.name)
                          .arg(range.low)
                          .arg(range.high));
}

// Rounding comes before the range test: for Int16, 32767.4 becomes 32767 and is accepted, while
// 32767.5 becomes 32768 and is refused. The negated test also refuses NaN.
QVariant fitInteger(const FieldDef& def, const QVariant& value, Range range)
{
    if (isFloating(value)) {
        const double rounded = std::round(value.toDouble());
        if (!(rounded >= double(range.low) && rounded <= double(range.high)))
            throwRange(numberText(value.toDouble()), def, range);
        return QVariant(qint32(rounded));
    }
    const qint64 number = value.toLongLong();
    if (number < range.low || number > range.high)
        throwRange(QString::number(number), def, range);
    // Int16, UInt16 and Int32 columns all end up with a qint32 in the variant; it is wide enough
    // for 65535, the top of UInt16.
    return QVariant(qint32(number));
}

// Where a half of a surrogate pair stands without the other half, or -1.
qsizetype unpairedSurrogateAt(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A complete pair is stepped over as one, so its second half is not mistaken for a lone
        // surrogate on the next round.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return i;
    }
    return -1;
}

}  // namespace

// Counts code points rather than UTF-16 units: a letter followed by an emoji stored as a surrogate
// pair has size() 3 but counts as 2.
int FieldValue::characterCount(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the second half of a pair goes uncounted; a lone half is a character of its own.
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

FieldValue::Converted FieldValue::convert(const FieldDef& def, const QVariant& value)
{
    // Empty text means null for every column type, Text included, so clearing an input and writing
    // null come to the same thing. The result holds a null QVariant, which is a success and
    // differs from the empty optional of a failed conversion.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return {QVariant(), {}};
    switch (def.type) {
    case FieldType::Text:
        return toText(value);
    case FieldType::Money:
        return toMoney(value);
    default:
        return toInteger(value);
    }
}

QVariant FieldValue::fit(const FieldDef& def, const QVariant& converted)
{
    if (converted.isNull())
        return {};
    if (const std::optional<Range> range = integerRange(def.type))
        return fitInteger(def, converted, *range);
    if (def.type == FieldType::Money) {
        const double amount = converted.toDouble();
        // Infinities and NaN are refused; any finite amount passes without rounding.
        if (!std::isfinite(amount))
            throw EngineError(QStringLiteral("%1 is not a valid value for field '%2'").arg(numberText(amount), def.name));
        return QVariant(amount);
    }
    const QString text = converted.toString();
    // Half a surrogate pair has no UTF-8 form: SQLite would store something else in its place.
    if (const qsizetype broken = unpairedSurrogateAt(text); broken >= 0) {
        // The position shown counts characters from 1: with a lone half at index 3 after one
        // letter and one full pair, the text before it has 2 characters, so the message says 3.
        throw EngineError(QStringLiteral("Invalid text for field '%1': an unpaired surrogate at character %2")
                              .arg(def.name)
                              .arg(characterCount(text.left(broken)) + 1));
    }
    const int length = characterCount(text);
    // A size of 0 or less sets no limit. The length is in characters, so a surrogate pair uses up
    // one place, not two.
    if (def.size > 0 && length > def.size) {
        throw EngineError(QStringLiteral("Value too long for field '%1': %2 characters, at most %3")
                              .arg(def.name)
                              .arg(length)
                              .arg(def.size));
    }
    if (text.isEmpty())
        return {};
    return QVariant(text);
}

QVariant FieldValue::checked(const FieldDef& def, const QVariant& value)
{
    const Converted converted = convert(def, value);
    // Tests whether the optional is filled, not whether the variant is null: a null value goes on
    // to fit(), which returns it as null.
    if (!converted.value)
        throw EngineError(converted.error);
    return fit(def, *converted.value);
}

}  // namespace engine
