/*
 * Builds the statements that read a table through a row query. addConditions and addFilter append
 * terms to a list and their values to the parameters side by side, so the order of the calls must
 * be the order of the terms in the finished text. select joins those terms for build and sorted;
 * the other builders arrange the same pieces differently. conditionParams and changedRowsParams
 * repeat only the binding, for a text kept by the caller, and must change together with the
 * builder they mirror.
 */
#include "RowQuerySql.h"

#include "FilterSql.h"

#include "engine/storage/AfterSqlShape.h"

#include "engine/dataset/FilterExpression.h"
#include "TableSchema.h"

namespace engine {

namespace {

void addConditions(const TableSchema& schema, const std::vector<SqliteTableStore::Condition>& conditions,
                   QStringList& where, QVariantList& params)
{
    for (const SqliteTableStore::Condition& condition : conditions) {
        const QString column = schema.compareColumn(condition.field, condition.caseInsensitive);
        // In SQL "= NULL" is never true, so a null needs IS NULL, which takes no parameter. A = 5
        // with B null gives "A = ? AND B IS NULL" and one value. The text thus depends on which
        // values are null, not only on the fields.
        if (condition.value.isNull()) {
            where << column + QStringLiteral(" IS NULL");
        } else {
            where << column + QStringLiteral(" = ?");
            // Takes the same caseInsensitive flag as compareColumn above, so that the value is in
            // the form the chosen column holds.
            params << schema.compareValue(condition.field, condition.value, condition.caseInsensitive);
        }
    }
}

// Adds the filter as a single term in parentheses. The terms are joined with AND, which binds
// tighter than OR, so an OR inside the filter would otherwise take the range apart: "r AND x OR y"
// is not "r AND (x OR y)".
void addFilter(const TableSchema& schema, const FilterExpression& filter, QStringList& where,
               QVariantList& params)
{
    if (filter.isEmpty())
        return;
    const FilterColumnResolver resolve = [&schema](const QString& name) -> std::optional<FilterColumn> {
        const int field = schema.fieldIndex(name);
        if (field < 0)
            return std::nullopt;
        const FieldType type = schema.fields()[field].type;
        // Only a Text field has a sort key to name; for the other types the filter compares the
        // column itself.
        return FilterColumn{schema.column(field), type,
                            type == FieldType::Text ? schema.keyColumn(field, false) : QString()};
    };
    const FilterSql sql = FilterSql::compile(filter, resolve);
    if (sql.where.isEmpty())
        return;
    where << u'(' + sql.where + u')';
    params << sql.params;
}

// Its "?" has no value in the builders' parameters. The caller binds the row id after them, so
// this must stay the last term with a parameter in the text.
QString rowIdCondition()
{
    return QLatin1String(TableSchema::idColumn) + QStringLiteral(" = ?");
}

}  // namespace

namespace {

// The ORDER BY terms: the key columns the way the matching index holds them, then the row id.
// As expressions ("+column") they order the same but keep SQLite from walking the index.
QString orderBy(const TableSchema& schema, const SqliteTableStore::RowQuery& query, bool asExpressions)
{
    QStringList order;
    const QString direction = query.descending ? QStringLiteral(" DESC") : QString();
    const QString prefix = asExpressions ? QStringLiteral("+") : QString();
    for (int field : query.orderFields)
        order << prefix + schema.compareColumn(field, query.caseInsensitive) + direction;
    // The row id never gets DESC: rows with equal keys come in ascending id order in both
    // directions. It makes the order total, and it is the whole order when the query names no
    // field.
    order << QLatin1String(TableSchema::idColumn);
    return order.join(QStringLiteral(", "));
}

// Binds in the order range, filter, `extra`, `after`. conditionParams counts on the range coming
// before `extra`, with nothing between them when there is no filter.
RowQuerySql select(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                   const std::vector<SqliteTableStore::Condition>& extra, bool firstOnly, bool sorted)
{
    RowQuerySql result;
    QStringList where;
    addConditions(schema, query.range, where, result.params);
    if (query.filter)
        addFilter(schema, *query.filter, where, result.params);
    addConditions(schema, extra, where, result.params);
    // Continues behind a known position. The two binders append a value at the moment they give
    // out its "?", so these parameters follow those of the range, the filter and `extra`.
    if (query.after) {
        const auto bind = [&](int, const QVariant& key) {
            result.params << key;  // an order key: text as its sort key already
            return QStringLiteral("?");
        };
        const auto bindId = [&](qint64 rowId) {
            result.params << rowId;
            return QStringLiteral("?");
        };
        const auto column = [&](int field) { return schema.compareColumn(field, query.caseInsensitive); };
        where << u'(' + afterSqlOf(query, schema.fields(), QLatin1String(TableSchema::idColumn), column, bind, bindId) + u')';
    }

    result.sql = QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(TableSchema::idColumn),
                                                         QLatin1String(TableSchema::dataTable));
    if (!where.isEmpty())
        result.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    result.sql += QStringLiteral(" ORDER BY ") + orderBy(schema, query, sorted);
    if (firstOnly)
        result.sql += QStringLiteral(" LIMIT 1");
    return result;
}

}  // namespace

RowQuerySql RowQuerySql::build(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                               const std::vector<SqliteTableStore::Condition>& extra, bool firstOnly)
{
    return select(schema, query, extra, firstOnly, false);
}

QVariantList RowQuerySql::conditionParams(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                                          const std::vector<SqliteTableStore::Condition>& extra)
{
    // As select binds them: the range, then `extra`.
    QVariantList params;
    for (const std::vector<SqliteTableStore::Condition>* conditions : {&query.range, &extra}) {
        for (const SqliteTableStore::Condition& condition : *conditions) {
            // A null condition was written as IS NULL and has no "?". A range of A = 1 and B null
            // with an `extra` of C = 2 yields two values, for A and C; a third would shift the
            // binding.
            if (!condition.value.isNull())
                params << schema.compareValue(condition.field, condition.value, condition.caseInsensitive);
        }
    }
    return params;
}

RowQuerySql RowQuerySql::sorted(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                                const std::vector<SqliteTableStore::Condition>& extra, bool firstOnly)
{
    return select(schema, query, extra, firstOnly, true);
}

// The filter and `extra` stand in the select list instead of the WHERE, so rows that fail them are
// returned too. A comparison with a null column gives NULL, not 0, so the mark of a failing row
// may be either.
RowQuerySql RowQuerySql::markingMatches(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                                        const std::vector<SqliteTableStore::Condition>& extra)
{
    RowQuerySql result;
    QStringList matches;  // its parameters come first: the select list precedes the WHERE
    if (query.filter)
        addFilter(schema, *query.filter, matches, result.params);
    addConditions(schema, extra, matches, result.params);
    // With nothing to test, each row passes; the constant keeps the second column in place.
    if (matches.isEmpty())
        matches << QStringLiteral("1");
    QStringList where;
    addConditions(schema, query.range, where, result.params);

    result.sql = QStringLiteral("SELECT %1, %2 FROM %3")
                     .arg(QLatin1String(TableSchema::idColumn), matches.join(QStringLiteral(" AND ")),
                          QLatin1String(TableSchema::dataTable));
    if (!where.isEmpty())
        result.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    result.sql += QStringLiteral(" ORDER BY ") + orderBy(schema, query, false);
    return result;
}

QString RowQuerySql::firstInOrder(const TableSchema& schema, const SqliteTableStore::RowQuery& query, int rows)
{
    // The count is written into the text, which therefore has no parameters and serves for this
    // count alone.
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT %4")
        .arg(QLatin1String(TableSchema::idColumn), QLatin1String(TableSchema::dataTable),
             orderBy(schema, query, false))
        .arg(rows);
}

// The inner select picks the rows first and the filter is tested on them afterwards. With 100 rows
// of which 30 pass, the answer is 30; a filter inside the subquery would make LIMIT count passing
// rows instead. The parameters are the filter's alone.
RowQuerySql RowQuerySql::passingAmongFirst(const TableSchema& schema, const SqliteTableStore::RowQuery& query, int rows)
{
    RowQuerySql result;
    QStringList where{QStringLiteral("%1 IN (%2)").arg(QLatin1String(TableSchema::idColumn),
                                                        firstInOrder(schema, query, rows))};
    if (query.filter)
        addFilter(schema, *query.filter, where, result.params);
    result.sql = QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                     .arg(QLatin1String(TableSchema::dataTable), where.join(QStringLiteral(" AND ")));
    return result;
}

// Tests the range and the filter but not `after`: a row that lies before the query's position is
// still a member.
RowQuerySql RowQuerySql::membership(const TableSchema& schema, const SqliteTableStore::RowQuery& query)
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

QString RowQuerySql::orderKey(const TableSchema& schema, const SqliteTableStore::RowQuery& query)
{
    QStringList columns;
    for (int field : query.orderFields)
        columns << schema.compareColumn(field, query.caseInsensitive);
    // Without order fields the row id is the key, so the select list is never empty. changedRows
    // falls back the same way, which keeps its key columns equal to these.
    if (columns.isEmpty())
        columns << QLatin1String(TableSchema::idColumn);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3")
        .arg(columns.join(QStringLiteral(", ")), QLatin1String(TableSchema::dataTable), rowIdCondition());
}

bool RowQuerySql::followsInOneStatement(const TableSchema& schema, const SqliteTableStore::RowQuery& query)
{
    // SQLite puts nulls first when ascending and last when descending, so going down from a known
    // key may lead on into the nulls; a required field has none. The size test comes first and
    // guards orderFields[0].
    return query.orderFields.size() == 1 && !query.filter &&
           (!query.descending || schema.fields()[query.orderFields[0]].required);
}

RowQuerySql RowQuerySql::changedRows(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                                     bool withFollowing, int* markParameter)
{
    RowQuerySql result;
    QStringList keys;
    for (int field : query.orderFields)
        keys << schema.compareColumn(field, query.caseInsensitive);
    if (keys.isEmpty())
        keys << QLatin1String(TableSchema::idColumn);
    // Inside d the key columns are renamed, the first to "c$0", the second to "c$1". The
    // follower's subquery reads the same table, where a bare column name means its own row; the
    // alias is what reaches the changed row's key.
    QStringList keyAliases, outerKeys;
    for (int i = 0; i < keys.size(); ++i) {
        keyAliases << QStringLiteral("%1 AS \"c$%2\"").arg(keys[i]).arg(i);
        outerKeys << QStringLiteral("d.\"c$%1\"").arg(i);
    }
    // The row after the changed one, its key taken from the outer row d (the select list's
    // parameters come first in the text, so they are bound first).
    QString following = QStringLiteral("NULL");
    if (withFollowing) {
        QStringList where;
        addConditions(schema, query.range, where, result.params);
        SqliteTableStore::RowQuery shape = query;
        // Only the form of the comparison depends on this value: the callbacks below ignore it and
        // write d's columns, so it is never bound. `shape` points at it, so it must live until
        // afterSqlOf returns.
        const SqliteTableStore::RowQuery::Position at{{QVariant(0)}, 0};  // a known first value: the key's own
        shape.after = &at;
        const auto column = [&](int field) { return schema.compareColumn(field, query.caseInsensitive); };
        // Names "c$0" whatever field it is asked for, which is right for a single order field.
        // Pass withFollowing only where followsInOneStatement allows it.
        const auto outerKey = [](int, const QVariant&) { return QStringLiteral("d.\"c$0\""); };
        const auto outerId = [](qint64) { return QStringLiteral("d.\"c$id\""); };
        where << u'(' + afterSqlOf(shape, schema.fields(), QLatin1String(TableSchema::idColumn), column, outerKey, outerId) +
                     u')';
        following = QStringLiteral("(SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1)")
                        .arg(QLatin1String(TableSchema::idColumn), QLatin1String(TableSchema::dataTable),
                             where.join(QStringLiteral(" AND ")), orderBy(schema, query, false));
    }
    *markParameter = int(result.params.size()) + 1;
    result.params << QVariant() << QVariant();  // the mark and the limit, bound by the caller
    QStringList selected;
    // The range is bound a second time, because it appears again in the text, now to select the
    // changed rows themselves.
    addConditions(schema, query.range, selected, result.params);
    if (query.filter)
        addFilter(schema, *query.filter, selected, result.params);
    if (selected.isEmpty())
        selected << QStringLiteral("1");
    // The one-row select on the left keeps a result row when the log has no new entry. The
    // conditions stand inside d, not in an outer WHERE, so an entry whose row was deleted or is no
    // longer selected stays, with nulls in d's columns.
    result.sql =
        QStringLiteral("SELECT (SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'changes_from'), "
                       "coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'changed_rows'), 0), "
                       "r.row_id, d.\"c$id\", %1, %2 "
                       "FROM (SELECT 1) LEFT JOIN (SELECT row_id FROM changed_rows WHERE seq > ? LIMIT ?) r "
                       "LEFT JOIN (SELECT %3 AS \"c$id\", %4 FROM %5 WHERE %6) d ON d.\"c$id\" = r.row_id")
            .arg(outerKeys.join(QStringLiteral(", ")), following, QLatin1String(TableSchema::idColumn),
                 keyAliases.join(QStringLiteral(", ")), QLatin1String(TableSchema::dataTable),
                 selected.join(QStringLiteral(" AND ")));
    return result;
}

QVariantList RowQuerySql::changedRowsParams(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                                            bool withFollowing)
{
    // As addConditions binds them, for the follower's range, then the mark and the limit,
    // then the changed rows' range.
    QVariantList range;
    // Converted once and used for both places where the range appears. For a range of A = 7 the
    // list is 7, mark, limit, 7 with the follower, and mark, limit, 7 without it.
    for (const SqliteTableStore::Condition& condition : query.range) {
        if (!condition.value.isNull())
            range << schema.compareValue(condition.field, condition.value, condition.caseInsensitive);
    }
    QVariantList params;
    if (withFollowing)
        params << range;
    // Empty places for the caller to fill; they hold the positions that changedRows reported in
    // markParameter.
    params << QVariant() << QVariant();
    params << range;
    return params;
}

}  // namespace engine
