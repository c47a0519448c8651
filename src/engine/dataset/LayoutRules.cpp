/*
 * Checks a table's field and index definitions and turns field values into the forms that are
 * stored and compared. Validation stops at the first broken rule by throwing. It resolves each
 * index through the same lookup that callers use to get field positions, so both accept the same
 * index definitions. Nothing here keeps state between calls.
 */
#include "LayoutRules.h"

#include "Collation.h"
#include "EngineError.h"

#include <limits>

namespace engine::layoutrules {

namespace {

QString indexLabel(const IndexDef& index)
{
    // An empty name marks the primary key even without the Primary option; validate() applies the
    // same test.
    if (index.name.isEmpty() || index.options.testFlag(IndexOption::Primary))
        return QStringLiteral("the primary key");
    return QStringLiteral("index '%1'").arg(index.name);
}

}  // namespace

std::pair<qint64, qint64> integerRange(FieldType type)
{
    switch (type) {
    case FieldType::Int16:
        return {-32768, 32767};
    case FieldType::UInt16:
        return {0, 65535};
    // Text and Money land here too, so the result means something only for the integer types.
    default:
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    }
}

bool isValidFieldName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool asciiDigit = c >= u'0' && c <= u'9';
        // Letters of any script pass, but only ASCII digits do, and not in first place: "Цена1" is
        // valid, "1a" is not. A letter outside the 16-bit range is refused, since its surrogate
        // halves are not letters.
        if (!(c.isLetter() || c == u'_' || (asciiDigit && i > 0)))
            return false;
    }
    return true;
}

void validate(const QList<FieldDef>& fields, const IndexDefList& indexes)
{
    if (fields.isEmpty())
        throw EngineError(QStringLiteral("A table needs at least one field"));
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDef& field = fields[i];
        if (!isValidFieldName(field.name))
            throw EngineError(QStringLiteral("Invalid field name: '%1'").arg(field.name));
        // Looking only at earlier fields compares each pair once and reports the later of the two.
        for (int j = 0; j < i; ++j) {
            if (fields[j].name.compare(field.name, Qt::CaseInsensitive) == 0)
                throw EngineError(QStringLiteral("Duplicate field name: '%1'").arg(field.name));
        }
        if (field.type == FieldType::Text && field.size <= 0)
            throw EngineError(QStringLiteral("Text field '%1' needs a size").arg(field.name));
    }
    int primaryKeys = 0;
    for (int i = 0; i < indexes.size(); ++i) {
        const IndexDef& index = indexes[i];
        // Called for its exceptions alone: an unknown field or an empty field list ends the
        // validation here.
        indexFields(fields, index);
        const bool primary = index.name.isEmpty() || index.options.testFlag(IndexOption::Primary);
        if (primary && ++primaryKeys > 1)
            throw EngineError(QStringLiteral("A table can have only one primary key"));
        for (int j = 0; j < i && !primary; ++j) {
            if (indexes[j].name.compare(index.name, Qt::CaseInsensitive) == 0)
                throw EngineError(QStringLiteral("Index already exists: %1").arg(index.name));
        }
    }
}

int fieldIndex(const QList<FieldDef>& fields, const QString& name)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Positions come back in the order the index lists its fields, which is not the table's order. For
// fields A, B, C, the index "C; A" gives 2, 0.
std::vector<int> indexFields(const QList<FieldDef>& fields, const IndexDef& index)
{
    std::vector<int> result;
    for (const QString& part : index.fields.split(u';')) {
        const QString name = part.trimmed();
        // Empty parts are skipped, so "A;;B;" reads as "A;B"; a list with nothing but blanks is
        // refused after the loop.
        if (name.isEmpty())
            continue;
        const int field = fieldIndex(fields, name);
        if (field < 0)
            throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Unknown field '%1' in %2").arg(name, indexLabel(index)));
        result.push_back(field);
    }
    if (result.empty())
        throw EngineError(QStringLiteral("No fields given for %1").arg(indexLabel(index)));
    return result;
}

QVariant storedValue(const FieldDef& field, const QVariant& value)
{
    // Checked before the conversions, which would turn a null into empty text or 0.
    if (value.isNull())
        return {};
    switch (field.type) {
    case FieldType::Text:
        return value.toString();
    case FieldType::Money:
        return value.toDouble();
    default:
        // Widens to 64 bits without a range check; integerRange() gives the limits.
        return value.toLongLong();
    }
}

QString keyColumnSuffix(bool caseInsensitive)
{
    // A valid field name cannot contain "$", so a key column never takes the name of a field.
    return caseInsensitive ? QStringLiteral("$ikey") : QStringLiteral("$key");
}

QString keyColumnName(const QString& fieldName, bool caseInsensitive)
{
    return fieldName + keyColumnSuffix(caseInsensitive);
}

QVariant compareValue(const FieldDef& field, const QVariant& value, bool caseInsensitive)
{
    // A null text stays null instead of becoming the sort key of an empty text.
    if (value.isNull() || field.type != FieldType::Text)
        return storedValue(field, value);
    return sortKey(value.toString(), caseInsensitive);
}

}  // namespace engine::layoutrules
