/*
 * Turns a list of typed fields into the SQL text and bound values that create, fill, change and
 * read one SQLite data table. The rules for names, ranges and sort keys come from layoutrules; the
 * code here adds the SQL and the order of columns. A Text field takes three neighbouring columns,
 * its value and two keys, and a statement that writes the value writes both keys too. Statements
 * and parameter lists must walk the fields in the same order, because values are bound by
 * position.
 */
#include "TableSchema.h"

#include "engine/dataset/EngineError.h"
#include "engine/dataset/LayoutRules.h"
#include "engine/storage/SqlIdentifier.h"

namespace engine {

namespace {

// Any type other than Text and Money becomes INTEGER, as in the default branch of valueCheckSql();
// a new type that is not an integer needs its own case in both.
const char* sqlType(FieldType type)
{
    switch (type) {
    case FieldType::Text:
        return "TEXT";
    case FieldType::Money:
        return "REAL";
    default:
        return "INTEGER";
    }
}

}  // namespace

std::pair<qint64, qint64> TableSchema::integerRange(FieldType type)
{
    return layoutrules::integerRange(type);
}

TableSchema::TableSchema(QList<FieldDef> fields) : fields_(std::move(fields)) {}

bool TableSchema::isValidFieldName(const QString& name)
{
    return layoutrules::isValidFieldName(name);
}

void TableSchema::validate(const QList<FieldDef>& fields, const IndexDefList& indexes)
{
    layoutrules::validate(fields, indexes);
}

QString TableSchema::quote(const QString& identifier)
{
    return quoteIdentifier(identifier);
}

int TableSchema::fieldIndex(const QString& name) const
{
    return layoutrules::fieldIndex(fields_, name);
}

std::vector<int> TableSchema::indexFields(const IndexDef& index) const
{
    return layoutrules::indexFields(fields_, index);
}

// Guards the lookups in fields_, so that a -1 from fieldIndex() ends in an EngineError instead of
// an index outside the list.
void TableSchema::checkField(int field) const
{
    if (field < 0 || field >= fields_.size())
        throw EngineError(QStringLiteral("Field number %1 out of range").arg(field));
}

QString TableSchema::column(int field) const
{
    checkField(field);
    return quote(fields_[field].name);
}

QString TableSchema::keyColumn(int field, bool caseInsensitive) const
{
    checkField(field);
    return quote(layoutrules::keyColumnName(fields_[field].name, caseInsensitive));
}

// Pass the same caseInsensitive here and to compareValue(), or a key of one kind is compared with
// a column of the other. Types other than Text ignore the flag here.
QString TableSchema::compareColumn(int field, bool caseInsensitive) const
{
    checkField(field);
    return fields_[field].type == FieldType::Text ? keyColumn(field, caseInsensitive) : column(field);
}

QVariant TableSchema::sqlValue(int field, const QVariant& value) const
{
    checkField(field);
    return layoutrules::storedValue(fields_[field], value);
}

QVariant TableSchema::compareValue(int field, const QVariant& value, bool caseInsensitive) const
{
    checkField(field);
    return layoutrules::compareValue(fields_[field], value, caseInsensitive);
}

QString TableSchema::valueCheckSql(int field) const
{
    const FieldDef& def = fields_[field];
    const QString name = column(field);
    QString holds;
    switch (def.type) {
    case FieldType::Text:
        holds = QStringLiteral("typeof(%1) = 'text' AND length(%1) <= %2").arg(name).arg(def.size);
        break;
    case FieldType::Money:
        // 9e999 is too large for a double and SQLite reads it as infinity, so the comparison
        // refuses both infinities.
        holds = QStringLiteral("typeof(%1) IN ('real', 'integer') AND abs(%1) < 9e999").arg(name);
        break;
    default: {
        const auto [low, high] = integerRange(def.type);
        holds = QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN %2 AND %3").arg(name).arg(low).arg(high);
        break;
    }
    }
    // NULL needs its own branch: typeof(NULL) is 'null', so the type test alone would refuse it. A
    // Text field of size 20 in column X gives CHECK (X IS NULL OR (typeof(X) = 'text' AND
    // length(X) <= 20)).
    return QStringLiteral("CHECK (%1 IS NULL OR (%2))").arg(name, holds);
}

QString TableSchema::createTableSql(ValueChecks checks) const
{
    // idColumn carries its own quotes, so it does not go through quote(). AUTOINCREMENT keeps
    // SQLite from giving a deleted row's id to a later row.
    QStringList columns{QStringLiteral("%1 INTEGER PRIMARY KEY AUTOINCREMENT").arg(idColumn)};
    for (int i = 0; i < fields_.size(); ++i) {
        QString definition = column(i) + u' ' + QLatin1String(sqlType(fields_[i].type));
        if (checks == ValueChecks::InTable)
            definition += u' ' + valueCheckSql(i);
        columns << definition;
        // The keys directly follow their field, case-sensitive first, as in columnNames(). A Text
        // field A and an integer field B make five columns: id, A, A's two keys, B.
        if (fields_[i].type == FieldType::Text) {
            columns << keyColumn(i, false) + QStringLiteral(" TEXT");
            columns << keyColumn(i, true) + QStringLiteral(" TEXT");
        }
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(dataTable), columns.join(QStringLiteral(", ")));
}

QStringList TableSchema::columnNames() const
{
    // This is idColumn without its quotes; the two have to change together.
    QStringList names{QStringLiteral("$id")};
    for (const FieldDef& field : fields_) {
        names << field.name;
        if (field.type == FieldType::Text)
            names << layoutrules::keyColumnName(field.name, false) << layoutrules::keyColumnName(field.name, true);
    }
    return names;
}

QString TableSchema::createIndexSql(const IndexDef& index, const QString& sqlName) const
{
    const bool primary = index.name.isEmpty() || index.options.testFlag(IndexOption::Primary);
    const bool unique = primary || index.options.testFlag(IndexOption::Unique);
    const bool caseInsensitive = index.options.testFlag(IndexOption::CaseInsensitive);
    const char* direction = index.options.testFlag(IndexOption::Descending) ? " DESC" : "";
    QStringList columns;
    // Text is indexed by its key column, so a unique case-insensitive index refuses two texts with
    // the same key. The direction is repeated because DESC applies to a single column.
    for (int field : indexFields(index))
        columns << compareColumn(field, caseInsensitive) + QLatin1String(direction);
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), quote(sqlName), QLatin1String(dataTable),
             columns.join(QStringLiteral(", ")));
}

QString TableSchema::insertSql() const
{
    // The id is left out, so SQLite assigns it. The columns named here set the order that
    // insertParams() has to follow.
    QStringList columns;
    for (int i = 0; i < fields_.size(); ++i) {
        columns << column(i);
        if (fields_[i].type == FieldType::Text)
            columns << keyColumn(i, false) << keyColumn(i, true);
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(dataTable), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QVariantList TableSchema::insertParams(const QVariantList& values) const
{
    if (values.size() != fields_.size()) {
        throw EngineError(
            QStringLiteral("A row needs %1 values, %2 given").arg(fields_.size()).arg(values.size()));
    }
    QVariantList params;
    for (int i = 0; i < fields_.size(); ++i) {
        params << sqlValue(i, values[i]);
        if (fields_[i].type == FieldType::Text)
            params << compareValue(i, values[i], false) << compareValue(i, values[i], true);
    }
    return params;
}

TableSchema::Statement TableSchema::update(qint64 rowId,
                                           const std::vector<std::pair<int, QVariant>>& changes) const
{
    Statement result;
    QStringList assignments;
    for (const auto& [field, value] : changes) {
        assignments << column(field) + QStringLiteral(" = ?");
        result.params << sqlValue(field, value);
        // Both keys change with the text; left alone, they would keep the row sorted and found
        // under its old value.
        if (fields_[field].type == FieldType::Text) {
            assignments << keyColumn(field, false) + QStringLiteral(" = ?")
                        << keyColumn(field, true) + QStringLiteral(" = ?");
            result.params << compareValue(field, value, false) << compareValue(field, value, true);
        }
    }
    result.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                     .arg(QLatin1String(dataTable), assignments.join(QStringLiteral(", ")),
                          QLatin1String(idColumn));
    // The row id goes last because the WHERE mark comes after those of the SET list.
    result.params << rowId;
    return result;
}

QString TableSchema::readRowSql() const
{
    QStringList columns;
    for (int i = 0; i < fields_.size(); ++i)
        columns << column(i);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
        .arg(columns.join(QStringLiteral(", ")), QLatin1String(dataTable), QLatin1String(idColumn));
}

QString TableSchema::rowOfFirstSql(const QString& firstRowIdSql) const
{
    QStringList columns{QLatin1String(idColumn)};
    for (int i = 0; i < fields_.size(); ++i)
        columns << column(i);
    // If the inner query finds no row, it yields NULL, which equals nothing, so the result is
    // empty.
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = (%4)")
        .arg(columns.join(QStringLiteral(", ")), QLatin1String(dataTable), QLatin1String(idColumn), firstRowIdSql);
}

}  // namespace engine
