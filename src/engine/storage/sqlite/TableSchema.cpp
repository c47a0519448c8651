#include "TableSchema.h"

#include "engine/dataset/Collation.h"
#include "engine/dataset/EngineError.h"

#include <limits>

namespace engine {

namespace {

QString indexLabel(const IndexDef& index)
{
    if (index.name.isEmpty() || index.options.testFlag(IndexOption::Primary))
        return QStringLiteral("the primary key");
    return QStringLiteral("index '%1'").arg(index.name);
}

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
    switch (type) {
    case FieldType::Int16:
        return {-32768, 32767};
    case FieldType::UInt16:
        return {0, 65535};
    default:
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    }
}

TableSchema::TableSchema(QList<FieldDef> fields) : fields_(std::move(fields)) {}

bool TableSchema::isValidFieldName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool asciiDigit = c >= u'0' && c <= u'9';
        if (!(c.isLetter() || c == u'_' || (asciiDigit && i > 0)))
            return false;
    }
    return true;
}

void TableSchema::validate(const QList<FieldDef>& fields, const IndexDefList& indexes)
{
    if (fields.isEmpty())
        throw EngineError(QStringLiteral("A table needs at least one field"));
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDef& field = fields[i];
        if (!isValidFieldName(field.name))
            throw EngineError(QStringLiteral("Invalid field name: '%1'").arg(field.name));
        for (int j = 0; j < i; ++j) {
            if (fields[j].name.compare(field.name, Qt::CaseInsensitive) == 0)
                throw EngineError(QStringLiteral("Duplicate field name: '%1'").arg(field.name));
        }
        if (field.type == FieldType::Text && field.size <= 0)
            throw EngineError(QStringLiteral("Text field '%1' needs a size").arg(field.name));
    }
    const TableSchema schema(fields);
    int primaryKeys = 0;
    for (int i = 0; i < indexes.size(); ++i) {
        const IndexDef& index = indexes[i];
        schema.indexFields(index);
        const bool primary = index.name.isEmpty() || index.options.testFlag(IndexOption::Primary);
        if (primary && ++primaryKeys > 1)
            throw EngineError(QStringLiteral("A table can have only one primary key"));
        for (int j = 0; j < i && !primary; ++j) {
            if (indexes[j].name.compare(index.name, Qt::CaseInsensitive) == 0)
                throw EngineError(QStringLiteral("Index already exists: %1").arg(index.name));
        }
    }
}

QString TableSchema::quote(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

int TableSchema::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::vector<int> TableSchema::indexFields(const IndexDef& index) const
{
    std::vector<int> result;
    for (const QString& part : index.fields.split(u';')) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        const int field = fieldIndex(name);
        if (field < 0)
            throw EngineError(QStringLiteral("Unknown field '%1' in %2").arg(name, indexLabel(index)));
        result.push_back(field);
    }
    if (result.empty())
        throw EngineError(QStringLiteral("No fields given for %1").arg(indexLabel(index)));
    return result;
}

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
    return quote(fields_[field].name + (caseInsensitive ? QStringLiteral("$ikey") : QStringLiteral("$key")));
}

QString TableSchema::compareColumn(int field, bool caseInsensitive) const
{
    checkField(field);
    return fields_[field].type == FieldType::Text ? keyColumn(field, caseInsensitive) : column(field);
}

QVariant TableSchema::sqlValue(int field, const QVariant& value) const
{
    checkField(field);
    if (value.isNull())
        return {};
    switch (fields_[field].type) {
    case FieldType::Text:
        return value.toString();
    case FieldType::Money:
        return value.toDouble();
    default:
        return value.toLongLong();
    }
}

QVariant TableSchema::compareValue(int field, const QVariant& value, bool caseInsensitive) const
{
    checkField(field);
    if (value.isNull() || fields_[field].type != FieldType::Text)
        return sqlValue(field, value);
    return sortKey(value.toString(), caseInsensitive);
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
        holds = QStringLiteral("typeof(%1) IN ('real', 'integer') AND abs(%1) < 9e999").arg(name);
        break;
    default: {
        const auto [low, high] = integerRange(def.type);
        holds = QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN %2 AND %3").arg(name).arg(low).arg(high);
        break;
    }
    }
    return QStringLiteral("CHECK (%1 IS NULL OR (%2))").arg(name, holds);
}

QString TableSchema::createTableSql(ValueChecks checks) const
{
    QStringList columns{QStringLiteral("%1 INTEGER PRIMARY KEY AUTOINCREMENT").arg(idColumn)};
    for (int i = 0; i < fields_.size(); ++i) {
        QString definition = column(i) + u' ' + QLatin1String(sqlType(fields_[i].type));
        if (checks == ValueChecks::InTable)
            definition += u' ' + valueCheckSql(i);
        columns << definition;
        if (fields_[i].type == FieldType::Text) {
            columns << keyColumn(i, false) + QStringLiteral(" TEXT");
            columns << keyColumn(i, true) + QStringLiteral(" TEXT");
        }
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(dataTable), columns.join(QStringLiteral(", ")));
}

QStringList TableSchema::columnNames() const
{
    QStringList names{QStringLiteral("$id")};
    for (const FieldDef& field : fields_) {
        names << field.name;
        if (field.type == FieldType::Text)
            names << field.name + QStringLiteral("$key") << field.name + QStringLiteral("$ikey");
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
    for (int field : indexFields(index))
        columns << compareColumn(field, caseInsensitive) + QLatin1String(direction);
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), quote(sqlName), QLatin1String(dataTable),
             columns.join(QStringLiteral(", ")));
}

QString TableSchema::insertSql() const
{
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
        if (fields_[field].type == FieldType::Text) {
            assignments << keyColumn(field, false) + QStringLiteral(" = ?")
                        << keyColumn(field, true) + QStringLiteral(" = ?");
            result.params << compareValue(field, value, false) << compareValue(field, value, true);
        }
    }
    result.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                     .arg(QLatin1String(dataTable), assignments.join(QStringLiteral(", ")),
                          QLatin1String(idColumn));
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

}  // namespace engine
