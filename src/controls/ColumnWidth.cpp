/*
 * Measures a sample of the widest value for the field's type in the cell font, takes the wider of
 * that and the header text, and adds the padding. Text fields have no sample and are measured by
 * their size instead.
 */
#include "ColumnWidth.h"

#include "FieldText.h"

#include <QFontMetrics>

namespace controls {

namespace {

constexpr int kWidestTextColumn = 14;  // characters
constexpr int kPadding = 12;           // cell margins and the grid line, in pixels

QString widestValue(const engine::FieldDef& field)
{
    switch (field.type) {
    case engine::FieldType::Int16:
        return QStringLiteral("-32768");
    case engine::FieldType::UInt16:
        return QStringLiteral("65535");
    case engine::FieldType::Int32:
        return QStringLiteral("-2147483648");
    case engine::FieldType::Money:
        return displayText(field.type, 99999.99);  // prices stay below a hundred thousand
    case engine::FieldType::Text:
        break;
    }
    return {};
}

}  // namespace

int fieldColumnWidth(const engine::FieldDef& field, const QFontMetrics& cellMetrics,
                     const QFontMetrics& headerMetrics)
{
    int value = cellMetrics.horizontalAdvance(widestValue(field));
    // A size of 40 counts as 14 average characters, a size of 10 as 10; the empty sample measured
    // above is overwritten.
    if (field.type == engine::FieldType::Text)
        value = qMin(field.size, kWidestTextColumn) * cellMetrics.averageCharWidth();
    return qMax(value, headerMetrics.horizontalAdvance(field.name)) + kPadding;
}

}  // namespace controls
