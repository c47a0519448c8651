/*
 * Composes the SELECT texts that list a table's rows, test whether one row belongs to the list,
 * and read one row's sort key. Conditions go into a list joined with AND, and their values into
 * params in the same order, because each "?" is matched by position. The row id's own "?" in
 * membership() and orderKey() gets no value here and is left for the caller to bind.
 */
#include "RowQuerySql.h"

#include "FilterExpression.h"
#include "TableSchema.h"

namespace engine {

namespace {

void addConditions(const TableSchema& schema, const std::vector<TableFile::Condition>& conditions,
                   QStringList& where, QVariantList& params)
{
    for (const TableFile::Condition& condition : conditions) {
        const QString column = schema.compareColumn(condition.field, condition.caseInsensitive);
        // In SQL "= NULL" is never true, so a null value needs IS NULL, which has no "?" and adds
        // no parameter.
        if (condition.value.isNull()) {
            where << column + QStringLiteral(" IS NULL");
        } else {
            where << column + QStringLiteral(" = ?");
            params << schema.compareValue(condition.field, condition.value, condition.caseInsensitive);
        }
    }
}

// Adds the filter in parentheses, since AND binds tighter than OR: for a range r and a filter "a
// or b", r AND a OR b would let in rows outside the range.
void addFilter(const TableSchema& schema, const FilterExpression& filter, QStringList& where,
               QVariantList& params)
{
    if (filter.isEmpty())
        return;
    const FilterExpression::Resolver resolve =
        [&schema](const QString& name) -> std::optional<FilterExpression::Column> {
        const int field = schema.fieldIndex(name);
        // An unknown name is left for toSql() to report as an error.
        if (field < 0)
            return std::nullopt;
        const FieldType type = schema.fields()[field].type;
        return FilterExpression::Column{schema.column(field), type,
                                        type == FieldType::Text ? schema.keyColumn(field, false) : QString()};
    };
    const FilterExpression::Sql sql = filter.toSql(resolve);
    if (sql.where.isEmpty())
        return;
    where << u'(' + sql.where + u')';
    params << sql.params;
}

QString rowIdCondition()
{
    return QLatin1String(TableSchema::idColumn) + QStringLiteral(" = ?");
}

}  // namespace

RowQuerySql RowQuerySql::build(const TableSchema& schema, const TableFile::RowQuery& query,
                               const std::vector<TableFile::Condition>& extra, bool firstOnly)
{
    RowQuerySql result;
    QStringList where;
    addConditions(schema, query.range, where, result.params);
    if (query.filter)
        addFilter(schema, *query.filter, where, result.params);
    addConditions(schema, extra, where, result.params);

    QStringList order;
    const QString direction = query.descending ? QStringLiteral(" DESC") : QString();
    for (int field : query.orderFields)
        order << schema.compareColumn(field, query.caseInsensitive) + direction;
    // The row id breaks ties, ascending even for a descending order, so equal keys list in a fixed
    // sequence.
    order << QLatin1String(TableSchema::idColumn);

    result.sql = QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(TableSchema::idColumn),
                                                         QLatin1String(TableSchema::dataTable));
    if (!where.isEmpty())
        result.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    result.sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    if (firstOnly)
        result.sql += QStringLiteral(" LIMIT 1");
    return result;
}

// The row id's "?" comes last, so its position is params.size() + 1. A result row means that the
// id is in the range and passes the filter.
RowQuerySql RowQuerySql::membership(const TableSchema& schema, const TableFile::RowQuery& query)
{
    RowQuerySql result;
    QStringList where;
    addConditions(schema, query.range, where, result.params);
    if (query.filter)
        addFilter(schema, *query.filter, where, result.params);
    where << rowIdCondition();
    result.sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                     .arg(QLatin1String(TableSchema::dataTable), where.join(QStringLiteral(" AND ")));
    return result;
}

QString RowQuerySql::orderKey(const TableSchema& schema, const TableFile::RowQuery& query)
{
    QStringList columns;
    for (int field : query.orderFields)
        columns << schema.compareColumn(field, query.caseInsensitive);
    // Without order fields the list is in row id order, so the id itself is the key.
    if (columns.isEmpty())
        columns << QLatin1String(TableSchema::idColumn);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
        .arg(columns.join(QStringLiteral(", ")), QLatin1String(TableSchema::dataTable), rowIdCondition());
}

}  // namespace engine
