/*
 * Builds the SQL text of row queries together with the parameters that text refers to. The
 * condition builders append to one PgParams and name each value by its position in it, so a
 * fragment is only good with the list it was made with. conditionsOf joins the range, the filter,
 * extra conditions and the position to start after, and the public functions wrap that list into a
 * select, a walk with a fallback scan, a membership test or a bare condition. placement also
 * searches for the next row, with orderBy giving it the same order as the selects. No statement is
 * run here.
 */
#include "PgRowQuerySql.h"

#include "PgLayout.h"
#include "engine/dataset/Collation.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/FilterExpression.h"
#include "engine/storage/AfterSqlShape.h"
#include "engine/storage/FilterSqlShape.h"

#include <QStringList>
#include <algorithm>

namespace engine {

namespace {

// The placeholder of the parameter just added.
QString lastMark(const PgParams& params)
{
    // Placeholders count from 1, so the count after an add is the new parameter's own number: the
    // third value added is $3. Call it right after the add, since another add in between would
    // make it name the wrong value.
    return QStringLiteral("$%1").arg(params.count());
}

// Supplies the text of single comparisons while filterSqlOf puts them together. Literals are bound
// as their comparisons are reached. It holds references only, so the layout and the parameters
// must outlive it.
class FilterCompiler {
public:
    FilterCompiler(const PgLayout& layout, PgParams& params) : layout_(layout), params_(params) {}

    QString compile(const FilterNode& node)
    {
        // The lambda's parameter hides the method of the same name, hence the explicit this.
        return filterSqlOf(node, [this](const FilterNode& comparison) { return this->comparison(comparison); });
    }

private:
    QString comparison(const FilterNode& node)
    {
        const int field = layout_.fieldIndex(node.field);
        if (field < 0)
            throw EngineError(EngineError::Kind::NotFound, QStringLiteral("Field '%1' not found").arg(node.field));
        const FieldType type = layout_.fields()[field].type;
        const QVariant value = FilterExpression::comparedValue(node, type);
        // Only the parser's own operators reach the SQL text.
        static const QStringList operators{QStringLiteral("<"),  QStringLiteral("<="), QStringLiteral(">"),
                                           QStringLiteral(">="), QStringLiteral("="),  QStringLiteral("<>")};
        if (!operators.contains(node.op))
            throw EngineError(QStringLiteral("Unknown operator in expression: %1").arg(node.op));
        if (value.typeId() == QMetaType::Double && type != FieldType::Money) {
            // A fractional number, or one beyond 64 bits, against a whole number field: compared
            // as a double, as the folder store compares it (exact for 32-bit values), never
            // rounded to an integer. Whole numbers keep the integer comparison an index serves.
            params_.addFloat8(value.toDouble());
            return QStringLiteral("(%1::float8 %2 %3)").arg(layout_.column(field), node.op, lastMark(params_));
        }
        // The flag must be the same here and in compareColumn below, so that both sides of the
        // operator have the same form. It is false whatever the query's caseInsensitive says: that
        // setting does not reach filter comparisons.
        layout_.bindCompare(params_, field, value, false);
        return QStringLiteral("(%1 %2 %3)").arg(layout_.compareColumn(field, false), node.op, lastMark(params_));
    }

    const PgLayout& layout_;
    PgParams& params_;
};

void addConditions(const PgLayout& layout, const std::vector<TableStore::Condition>& conditions, QStringList& where,
                   PgParams& params)
{
    for (const TableStore::Condition& condition : conditions) {
        const QString column = layout.compareColumn(condition.field, condition.caseInsensitive);
        // In SQL "= NULL" is never true, so a null value becomes IS NULL and adds no parameter.
        // The number of parameters can therefore be smaller than the number of conditions.
        if (condition.value.isNull()) {
            where << column + QStringLiteral(" IS NULL");
        } else {
            layout.bindCompare(params, condition.field, condition.value, condition.caseInsensitive);
            where << column + QStringLiteral(" = ") + lastMark(params);
        }
    }
}

// The range and the filter, then `extra`.
QStringList conditionsOf(const PgLayout& layout, const TableStore::RowQuery& query,
                         const std::vector<TableStore::Condition>& extra, PgParams& params)
{
    QStringList where;
    addConditions(layout, query.range, where, params);
    if (query.filter) {
        // The filter is wrapped in parentheses because the list is later joined with AND: an OR
        // inside it would otherwise take in the neighbouring conditions.
        const QString filtered = PgRowQuerySql::filter(layout, *query.filter, params);
        if (!filtered.isEmpty())
            where << u'(' + filtered + u')';
    }
    addConditions(layout, extra, where, params);
    if (query.after) {
        // These callbacks let afterSqlOf decide the shape of the condition while each value it
        // uses is bound at that moment and comes back as its placeholder.
        const auto bind = [&](int field, const QVariant& key) {
            layout.bind(params, field, key);  // an order key: text as its sort key already
            return lastMark(params);
        };
        const auto bindId = [&](qint64 rowId) {
            params.addInt64(rowId);
            return lastMark(params);
        };
        const auto column = [&](int field) { return layout.compareColumn(field, query.caseInsensitive); };
        where << u'(' + afterSqlOf(query, layout.fields(), QLatin1String(PgLayout::idColumn), column, bind, bindId) + u')';
    }
    return where;
}

QString orderBy(const PgLayout& layout, const TableStore::RowQuery& query)
{
    QStringList order;
    // The null placement is spelled out because the server's defaults are the opposite: nulls last
    // when ascending, first when descending. The row id added below carries no direction, so rows
    // with equal keys stay in ascending id order even in a descending query.
    const QString direction = query.descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" ASC NULLS FIRST");
    for (const int field : query.orderFields)
        order << layout.compareColumn(field, query.caseInsensitive) + direction;
    // After a unique key the row id never decides, and ordering by it anyway would keep the
    // server from reading the row ids from the key's index alone.
    if (!query.keyIsUnique || order.isEmpty())
        order << QLatin1String(PgLayout::idColumn);
    return order.join(QStringLiteral(", "));
}

QString whereClause(const QStringList& where)
{
    // The leading space lets the clause follow the table name directly, and an empty list leaves
    // nothing behind it.
    return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
}

}  // namespace

QString PgRowQuerySql::filter(const PgLayout& layout, const FilterExpression& filter, PgParams& params)
{
    const FilterNode* root = filter.root();
    return root ? FilterCompiler(layout, params).compile(*root) : QString();
}

PgRowQuerySql PgRowQuerySql::select(const PgLayout& layout, const TableStore::RowQuery& query,
                                    const std::vector<TableStore::Condition>& extra, bool firstOnly)
{
    PgRowQuerySql result;
    const QStringList where = conditionsOf(layout, query, extra, result.params);
    // The multi-argument arg() fills all markers in one pass, so a "%1" within a table or column
    // name is not replaced in its turn.
    result.sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                     .arg(QLatin1String(PgLayout::idColumn), layout.table(), whereClause(where), orderBy(layout, query));
    if (firstOnly)
        result.sql += QStringLiteral(" LIMIT 1");
    return result;
}

bool PgRowQuerySql::walkSeeksMatches(const PgLayout& layout, const TableStore::RowQuery& query,
                                     const std::vector<TableStore::Condition>& extra)
{
    if (extra.empty() || query.orderFields.empty())
        return true;
    // Columns held to a single value, compared as SQL expressions. A condition whose case setting
    // gives another expression than the order's therefore does not count as fixing that order
    // column.
    QStringList fixed;
    for (const std::vector<TableStore::Condition>* conditions : {&query.range, &extra}) {
        for (const TableStore::Condition& condition : *conditions)
            fixed << layout.compareColumn(condition.field, condition.caseInsensitive);
    }
    QStringList leading;
    // Stops at the first order column left free, because the index is no longer narrowed to one
    // stretch beyond it. With order A, B, C and a range fixing A, an extra condition on B gives
    // leading A, B and true; one on C alone gives leading A and false.
    for (const int field : query.orderFields) {
        const QString column = layout.compareColumn(field, query.caseInsensitive);
        if (!fixed.contains(column))
            break;
        leading << column;
    }
    return std::all_of(extra.begin(), extra.end(), [&](const TableStore::Condition& condition) {
        return leading.contains(layout.compareColumn(condition.field, condition.caseInsensitive));
    });
}

// The walk reads its rows along the order's index and marks the matches; the scan sits in a
// CASE, so the server runs it only when the walk found none and did not reach the end. Its
// inner query is kept apart (OFFSET 0), so that the server finds the matches first and sorts
// them, rather than walking the whole index for the first one.
PgRowQuerySql PgRowQuerySql::firstWalkingThenScanning(const PgLayout& layout, const TableStore::RowQuery& query,
                                                      const std::vector<TableStore::Condition>& extra)
{
    PgRowQuerySql result;
    const QStringList base = conditionsOf(layout, query, {}, result.params);
    QStringList matches;
    // The extra conditions are kept out of base, since the walk must count rows that do not match
    // too. The same numbered placeholders then serve in both the walk and the scan. At least one
    // extra condition is needed, as the text fills the parentheses of the matches column.
    addConditions(layout, extra, matches, result.params);
    const QString id = QLatin1String(PgLayout::idColumn);
    const QString matching = matches.join(QStringLiteral(" AND "));
    const QString scanned = whereClause(QStringList(base) << matches);
    // With 5000 rows in the base and the first match at 3000, walked is 2048 and found is null, so
    // the scan runs. With 100 rows and no match, walked is 100: the end was reached and null is
    // the answer. The array's first element is the earliest match because the inner query delivers
    // its rows in order.
    result.sql = QStringLiteral("SELECT CASE WHEN w.found IS NULL AND w.walked = %1 THEN (SELECT s.%2 FROM "
                                "(SELECT * FROM %3%4 OFFSET 0) s ORDER BY %5 LIMIT 1) ELSE w.found END, "
                                "w.found IS NULL AND w.walked = %1 FROM (SELECT count(*) AS walked, "
                                "(array_agg(k.%2) FILTER (WHERE k.matches))[1] AS found FROM "
                                "(SELECT %2, (%6) AS matches FROM %3%7 ORDER BY %5 LIMIT %1) k) w")
                     .arg(QString::number(walkedRows), id, layout.table(), scanned, orderBy(layout, query), matching,
                          whereClause(base));
    return result;
}

QString PgRowQuerySql::conditions(const PgLayout& layout, const TableStore::RowQuery& query, PgParams& params)
{
    const QStringList where = conditionsOf(layout, query, {}, params);
    // TRUE keeps the result usable after a WHERE or an AND when nothing restricts the query.
    // Numbering continues after whatever params already held.
    return where.isEmpty() ? QStringLiteral("TRUE") : where.join(QStringLiteral(" AND "));
}

PgRowQuerySql PgRowQuerySql::membership(const PgLayout& layout, const TableStore::RowQuery& query, qint64 rowId)
{
    PgRowQuerySql result;
    QStringList where = conditionsOf(layout, query, {}, result.params);
    result.params.addInt64(rowId);
    where << QLatin1String(PgLayout::idColumn) + QStringLiteral(" = ") + lastMark(result.params);
    result.sql = QStringLiteral("SELECT 1 FROM %1%2").arg(layout.table(), whereClause(where));
    return result;
}

PgRowQuerySql PgRowQuerySql::placement(const PgLayout& layout, const TableStore::RowQuery& query, qint64 rowId)
{
    PgRowQuerySql result;
    TableStore::RowQuery all = query;
    // Whether the row is selected is judged by range and filter alone, not by where the query
    // starts. Only the copy is changed.
    all.after = nullptr;
    const QStringList selectedWhere = conditionsOf(layout, all, {}, result.params);
    const QString selected = selectedWhere.isEmpty() ? QStringLiteral("TRUE") : selectedWhere.join(QStringLiteral(" AND "));
    // The following row's search: unqualified columns are the candidate's (f), the saved
    // row's key taken from s; the text made as for a known key of no null value, which the
    // statement checks.
    QStringList where;
    // Range and filter are bound a second time under new numbers. With one value in each, the
    // selected test uses $1 and $2, this search $3 and $4, and the row id is $5.
    addConditions(layout, query.range, where, result.params);
    if (query.filter) {
        const QString filtered = PgRowQuerySql::filter(layout, *query.filter, result.params);
        if (!filtered.isEmpty())
            where << u'(' + filtered + u')';
    }
    TableStore::RowQuery::Position position;
    // The zeros only stand for "not null" and never reach the server: fromSaved ignores the value
    // and names the saved row's column instead.
    for (size_t i = 0; i < query.orderFields.size(); ++i)
        position.key << QVariant(0);
    all.after = &position;
    const auto column = [&](int field) { return layout.compareColumn(field, query.caseInsensitive); };
    const auto fromSaved = [&](int field, const QVariant&) { return QStringLiteral("s.") + column(field); };
    const auto savedId = [](qint64) { return QStringLiteral("s.") + QLatin1String(PgLayout::idColumn); };
    where << u'(' + afterSqlOf(all, layout.fields(), QLatin1String(PgLayout::idColumn), column, fromSaved, savedId) + u')';
    QStringList keys, keyed;
    for (const int field : query.orderFields) {
        keys << QStringLiteral("s.") + column(field);
        keyed << QStringLiteral("s.") + column(field) + QStringLiteral(" IS NOT NULL");
    }
    // Without order columns the row id alone gives the order, so there is no key that could be
    // null.
    if (keyed.isEmpty())
        keyed << QStringLiteral("TRUE");
    result.params.addInt64(rowId);
    // The order columns start at the fourth result column. A row id that is not in the table gives
    // no row at all, unlike an unselected row, which gives one with a null following. The CASE
    // also spares the search in that case.
    result.sql = QStringLiteral("SELECT sel, keyed, following%1 FROM (SELECT s.*, (%2) AS sel, (%3) AS keyed FROM %4 s "
                                "WHERE s.%5 = %6) s, LATERAL (SELECT CASE WHEN s.sel AND s.keyed THEN "
                                "(SELECT f.%5 FROM %4 f WHERE %7 ORDER BY %8 LIMIT 1) END AS following) n")
                     .arg(keys.isEmpty() ? QString() : QStringLiteral(", ") + keys.join(QStringLiteral(", ")), selected,
                          keyed.join(QStringLiteral(" AND ")), layout.table(), QLatin1String(PgLayout::idColumn),
                          lastMark(result.params), where.join(QStringLiteral(" AND ")), orderBy(layout, query));
    return result;
}

PgRowQuerySql PgRowQuerySql::orderKey(const PgLayout& layout, const TableStore::RowQuery& query, qint64 rowId)
{
    PgRowQuerySql result;
    QStringList columns;
    // The values are read in the same expressions the ORDER BY uses, one per order field and in
    // that sequence.
    for (const int field : query.orderFields)
        columns << layout.compareColumn(field, query.caseInsensitive);
    if (columns.isEmpty())
        columns << QLatin1String(PgLayout::idColumn);
    result.params.addInt64(rowId);
    // $1 can be written out because the row id is the only parameter.
    result.sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1")
                     .arg(columns.join(QStringLiteral(", ")), layout.table(), QLatin1String(PgLayout::idColumn));
    return result;
}

}  // namespace engine
