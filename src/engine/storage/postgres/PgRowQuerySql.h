#pragma once

#include "PgParams.h"
#include "engine/dataset/TableStore.h"

#include <QString>
#include <vector>

namespace engine {

class FilterExpression;
class PgLayout;

// The one place that turns a row query into SQL for the server: every value a "$n" parameter
// (the filter's literals too: nothing the user typed becomes SQL text). The ORDER BY lists the
// key columns the way the matching index holds them (NULL first when ascending, last when
// descending, as in the folder store), then the row id unless the key is unique.
struct PgRowQuerySql {
    QString sql;
    PgParams params;

    // The row ids the query selects in its order; `extra` conditions are ANDed to its range
    // and filter; `firstOnly` adds LIMIT 1.
    static PgRowQuerySql select(const PgLayout& layout, const TableStore::RowQuery& query,
                                const std::vector<TableStore::Condition>& extra = {}, bool firstOnly = false);
    // Whether walking the order's index goes straight to the rows that meet `extra`: each of
    // them fixes one of the order's leading columns (with the range's). No order: row id order.
    static bool walkSeeksMatches(const PgLayout& layout, const TableStore::RowQuery& query,
                                 const std::vector<TableStore::Condition>& extra);
    // The first row meeting `extra` where the order's index cannot seek it: the first
    // walkedRows rows in the order are walked, and only when none of them matches (and there
    // are more) are the matches found by a scan and sorted. One row: the row id (null: none)
    // and whether the scan was made.
    static constexpr int walkedRows = 2048;
    static PgRowQuerySql firstWalkingThenScanning(const PgLayout& layout, const TableStore::RowQuery& query,
                                                  const std::vector<TableStore::Condition>& extra);
    // "SELECT 1 ... AND row id = $n" with the row id bound last.
    static PgRowQuerySql membership(const PgLayout& layout, const TableStore::RowQuery& query, qint64 rowId);
    // For one row s: whether the query selects it, its order columns, whether none of them is
    // null, and the row that follows it among those selected (null when it is the last, or
    // when s is not selected or a key column of it is null). The row id bound last.
    static PgRowQuerySql placement(const PgLayout& layout, const TableStore::RowQuery& query, qint64 rowId);
    // The query's order columns of one row (the row id when it has none).
    static PgRowQuerySql orderKey(const PgLayout& layout, const TableStore::RowQuery& query, qint64 rowId);
    // The query's range, filter and `after` as one condition on the table's columns, its
    // parameters added to `params`; "TRUE" for none.
    static QString conditions(const PgLayout& layout, const TableStore::RowQuery& query, PgParams& params);
    // A parsed filter as a WHERE fragment with its parameters added to `params`; empty for
    // none. Throws EngineError for an unknown field ("Field 'X' not found") or a text that is
    // not a number compared with a numeric field ("Type mismatch in expression").
    static QString filter(const PgLayout& layout, const FilterExpression& filter, PgParams& params);
};

}  // namespace engine
