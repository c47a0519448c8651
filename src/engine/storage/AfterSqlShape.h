#pragma once

#include "engine/dataset/FieldType.h"
#include "engine/dataset/TableStore.h"

#include <QList>
#include <QString>

namespace engine {

// The condition "comes after query.after in the query's order" (the order fields all
// ascending, nulls first, or all descending, nulls last; then the row id ascending) as an SQL
// condition for both stores: `column(field)` is the column a field is ordered by,
// `bind(field, value)` and `bindId(rowId)` bind a value as a parameter in the store's own way
// and give its placeholder, in the order the text needs them. When the first key value is
// known the condition starts with a bound on the first column, so that the walk along the
// order's index starts at the row and not at the top.
template <typename Column, typename Bind, typename BindId>
QString afterSqlOf(const TableStore::RowQuery& query, const QList<FieldDef>& fields, const QString& idColumn,
                   const Column& column, const Bind& bind, const BindId& bindId)
{
    const TableStore::RowQuery::Position& after = *query.after;
    const size_t count = std::min(query.orderFields.size(), size_t(after.key.size()));
    QString sql;
    if (count > 0 && !after.key[0].isNull()) {
        const int field = query.orderFields[0];
        if (!query.descending)
            sql += column(field) + QStringLiteral(" >= ") + bind(field, after.key[0]) + QStringLiteral(" AND ");
        else if (fields[field].required)
            sql += column(field) + QStringLiteral(" <= ") + bind(field, after.key[0]) + QStringLiteral(" AND ");
    }
    // (greater than the key's first value, or equal and after on the rest), then the row id.
    for (size_t i = 0; i < count; ++i) {
        const int field = query.orderFields[i];
        const QString name = column(field);
        const QVariant& value = after.key[qsizetype(i)];
        if (value.isNull()) {
            sql += query.descending ? QStringLiteral("((1 = 0)") : QStringLiteral("((%1 IS NOT NULL)").arg(name);
            sql += QStringLiteral(" OR (%1 IS NULL AND ").arg(name);
        } else if (query.descending) {
            sql += QStringLiteral("((%1 < %2 OR %1 IS NULL)").arg(name, bind(field, value));
            sql += QStringLiteral(" OR (%1 = %2 AND ").arg(name, bind(field, value));
        } else {
            sql += QStringLiteral("((%1 > %2)").arg(name, bind(field, value));
            sql += QStringLiteral(" OR (%1 = %2 AND ").arg(name, bind(field, value));
        }
    }
    sql += idColumn + QStringLiteral(" > ") + bindId(after.rowId);
    for (size_t i = 0; i < count; ++i)
        sql += QStringLiteral("))");
    return sql;
}

}  // namespace engine
