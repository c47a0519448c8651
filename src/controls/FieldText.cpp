/*
 * Turns field values into text for showing or editing and typed text back into field values;
 * displayText formats only money itself and leaves the rest to editText.
 */
#include "FieldText.h"

#include "engine/dataset/Field.h"
#include "text/MoneyText.h"

#include <QLocale>

namespace controls {

QString displayText(engine::FieldType type, const QVariant& value)
{
    if (value.isNull())
        return {};
    if (type == engine::FieldType::Money)
        return text::moneyText(value.toDouble());
    return editText(type, value);
}

QString editText(engine::FieldType type, const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (type) {
    case engine::FieldType::Int16:
    case engine::FieldType::UInt16:
    case engine::FieldType::Int32:
        return QString::number(value.toLongLong());
    case engine::FieldType::Money: {
        QLocale locale;
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        // Fifteen significant digits hide binary noise and 'g' drops trailing zeros: 0.1 + 0.2
        // gives 0,3 in a comma locale.
        return locale.toString(value.toDouble(), 'g', 15);
    }
    case engine::FieldType::Text:
        break;
    }
    return value.toString();
}

void setFieldText(engine::Field& field, const QString& text)
{
    // Only zero-length text clears; a single space goes to setAsString.
    if (text.isEmpty())
        field.clear();
    else
        field.setAsString(text);
}

}  // namespace controls
