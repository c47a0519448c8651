#pragma once

#include "FieldType.h"
#include "IndexDef.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace engine {

// The rules every store keeps for a table's layout, and the values its comparisons use.
namespace layoutrules {

// Throws EngineError for an invalid or repeated field name, a Text field without a size, no
// fields at all, an index that names an unknown field, two primary keys or two indexes of
// one name.
void validate(const QList<FieldDef>& fields, const IndexDefList& indexes);
// Letters, digits and underscores, not starting with a digit.
bool isValidFieldName(const QString& name);
// The range an integer field type holds.
std::pair<qint64, qint64> integerRange(FieldType type);
// Letter case ignored; -1 when absent.
int fieldIndex(const QList<FieldDef>& fields, const QString& name);
// Positions of the ";"-separated fields of an index; throws for an unknown or missing one.
std::vector<int> indexFields(const QList<FieldDef>& fields, const IndexDef& index);
// A field value as a store keeps it: integers as qint64, money as double, text as QString.
QVariant storedValue(const FieldDef& field, const QVariant& value);
// The column beside a Text field's value that holds its sort key (Collation.h): "<field>$key",
// or "<field>$ikey" for the one that ignores letter case. Both stores' layouts name them so,
// in every table they ever made.
QString keyColumnSuffix(bool caseInsensitive);
QString keyColumnName(const QString& fieldName, bool caseInsensitive);
// What a condition or an order on the field compares: the text's sort key (Collation.h),
// else the stored value.
QVariant compareValue(const FieldDef& field, const QVariant& value, bool caseInsensitive);

}  // namespace layoutrules

}  // namespace engine
