#pragma once

#include "SqliteTableStore.h"

#include <QString>
#include <QVariantList>
#include <vector>

namespace engine {

class TableSchema;

// The one place that turns a row query into SQL: the row ids it selects, in its order.
// Every value becomes a "?" parameter. The ORDER BY lists the key columns the way the
// matching index holds them (all ascending or all descending, then the row id), so SQLite
// walks that index instead of sorting.
struct RowQuerySql {
    QString sql;
    QVariantList params;

    // `extra` conditions are ANDed to the query's range and filter; `firstOnly` adds LIMIT 1.
    static RowQuerySql build(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                             const std::vector<SqliteTableStore::Condition>& extra = {}, bool firstOnly = false);
    // The parameters alone of build, for its text kept from an earlier query of the same
    // shape: the same order, the same range and `extra` fields, each null or not; no filter
    // and no `after`.
    static QVariantList conditionParams(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                                        const std::vector<SqliteTableStore::Condition>& extra);
    // The same rows in the same order, sorted after they are found instead of found by
    // walking the order's index (the order terms are expressions, which no index serves),
    // so that SQLite reads the table as it is stored, or through an index the conditions can use.
    static RowQuerySql sorted(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                              const std::vector<SqliteTableStore::Condition>& extra = {}, bool firstOnly = false);
    // Every row within the query's range in its order, each with whether it passes the
    // filter and meets `extra`: "SELECT row id, matches ...", so that a walk counts the rows
    // it passes.
    static RowQuerySql markingMatches(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                                      const std::vector<SqliteTableStore::Condition>& extra);
    // The row ids of the first `rows` rows in the query's order, its range and filter left out.
    static QString firstInOrder(const TableSchema& schema, const SqliteTableStore::RowQuery& query, int rows);
    // How many of those rows pass the query's filter: "SELECT count(*) ...".
    static RowQuerySql passingAmongFirst(const TableSchema& schema, const SqliteTableStore::RowQuery& query, int rows);
    // Whether one row is among those the query selects: "SELECT 1 ... AND row id = ?", the
    // row id bound after `params`.
    static RowQuerySql membership(const TableSchema& schema, const SqliteTableStore::RowQuery& query);
    // What the query orders one row by: its order columns, "WHERE row id = ?".
    static QString orderKey(const TableSchema& schema, const SqliteTableStore::RowQuery& query);
    // The change log read with what the dataset needs to place each changed row, in one
    // statement: one row for the log, or one for each entry after the mark (at most the
    // limit; a row saved twice has two), with the columns
    //   0 the seq the log reaches back to (changes_from), 1 its latest seq,
    //   2 the changed row's id (null: none changed), 3 its id again while the query selects
    //   it (else null), 4… its order key columns (orderKey's), then the row that follows it
    //   among those the query selects when `withFollowing` (see followsInOneStatement).
    // Parameters: `params`, with the mark and the limit bound at `markParameter` and the next.
    static RowQuerySql changedRows(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                                   bool withFollowing, int* markParameter);
    // The parameters alone of changedRows, for its text kept from an earlier query of the
    // same shape (the same order, and the same range fields, each null or not); no filter.
    static QVariantList changedRowsParams(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                                          bool withFollowing);
    // Whether changedRows can look up the following row: one order field, no filter (whose
    // next passing row may lie far on), ascending or on a field that holds no nulls.
    static bool followsInOneStatement(const TableSchema& schema, const SqliteTableStore::RowQuery& query);
};

}  // namespace engine
