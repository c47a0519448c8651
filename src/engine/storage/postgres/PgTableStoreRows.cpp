/*
 * Answers questions about one server table's rows by building a statement from the table's layout
 * and a RowQuery, running it, and decoding the result into row ids, order keys or field values.
 * The layout supplies both the column expressions and the decoding, so the column positions read
 * here must match the order in which each statement selects them. Searches give ids, and other
 * methods turn ids into keys, values or the place of a row in the query's order. The last part
 * uses the table's change log to tell a caller holding an earlier mark which rows changed since,
 * so that it need not read them all again.
 */
#include "PgTableStore.h"

#include <limits>

#include "PgCatalog.h"
#include "PgChangeLog.h"
#include "PgLayout.h"
#include "PgRowQuerySql.h"
#include "PgStoreConnection.h"
#include "engine/dataset/EngineError.h"

#include <map>
#include <QStringList>

// Reading a server table's rows: each call one statement, lookups prepared once per shape.

namespace engine {

namespace {

// Type of the single parameter that carries a whole list of ids for "= ANY($1)".
constexpr Oid kInt8Array = 1016;

// Ends a read whose row no longer exists. The callers go on to read row 0 or a found entry without
// another check, so this must never return.
[[noreturn]] void throwRowGone()
{
    throw EngineError(QStringLiteral("Record/key deleted"));
}

// Decodes one result row into values in the layout's field order. firstColumn is where the fields
// start: 0 when a statement selects nothing before them, 1 when the row id comes first.
QVariantList valuesOf(const PgLayout& layout, const PgResult& result, int row, int firstColumn)
{
    QVariantList values;
    values.reserve(layout.fields().size());
    for (int i = 0; i < layout.fields().size(); ++i)
        values << layout.readValue(result, row, firstColumn + i, i);
    return values;
}

}  // namespace

// Returns the ids in the order the statement gives them. The table must be locked, and each call
// counts as a pass.
std::vector<qint64> PgTableStore::selectRowIds(const RowQuery& query) const
{
    requireLock();
    countPass();
    const PgRowQuerySql sql = PgRowQuerySql::select(*layout_, query);
    // Planned for its values: a range or filter decides between an index walk and a scan.
    const PgResult result = connection_->run(sql.sql, sql.params, false);
    std::vector<qint64> ids;
    ids.reserve(size_t(result.rows()));
    for (int i = 0; i < result.rows(); ++i)
        ids.push_back(result.int64(i, 0));
    return ids;
}

// Finds the first row in the query's order that also meets the extra conditions, or nullopt when
// none does. The two statements report "none" differently: the walk-then-scan one gives a row with
// a null id, the plain select gives no row.
std::optional<qint64> PgTableStore::selectFirst(const RowQuery& query, const std::vector<Condition>& extra) const
{
    requireLock();
    if (!PgRowQuerySql::walkSeeksMatches(*layout_, query, extra)) {
        // Walking every row before the first match can cost more than the table: walk a
        // little, then scan, as the folder store does, in one statement.
        const PgRowQuerySql sql = PgRowQuerySql::firstWalkingThenScanning(*layout_, query, extra);
        const PgResult result = runOnTable(sql.sql, sql.params);
        // Column 1 tells whether the statement had to fall back to the scan, which is counted
        // apart.
        if (result.boolean(0, 1))
            countFirstRowScan();
        if (result.isNull(0, 0))
            return std::nullopt;
        return result.int64(0, 0);
    }
    const PgRowQuerySql sql = PgRowQuerySql::select(*layout_, query, extra, true);
    const PgResult result = runOnTable(sql.sql, sql.params);
    if (result.rows() == 0)
        return std::nullopt;
    return result.int64(0, 0);
}

// False both for a row the query leaves out and for one that no longer exists; placementOf tells
// these two cases apart.
bool PgTableStore::rowSelected(const RowQuery& query, qint64 rowId) const
{
    const PgRowQuerySql sql = PgRowQuerySql::membership(*layout_, query, rowId);
    return runOnTable(sql.sql, sql.params).rows() > 0;
}

// There are four outcomes: an exception when the row is gone, a placement with selected false and
// no key when the query leaves it out, nullopt when this statement cannot place it, and otherwise
// a full placement.
std::optional<TableStore::Placement> PgTableStore::placementOf(const RowQuery& query, qint64 rowId) const
{
    const PgRowQuerySql sql = PgRowQuerySql::placement(*layout_, query, rowId);
    const PgResult result = runOnTable(sql.sql, sql.params);
    if (result.rows() == 0)
        throwRowGone();
    Placement placement;
    placement.selected = result.boolean(0, 0);
    if (!placement.selected)
        return placement;
    if (!result.boolean(0, 1))
        return std::nullopt;  // a null in the key: the search by keys places it
    // A null here leaves following unset.
    if (!result.isNull(0, 2))
        placement.following = result.int64(0, 2);
    // Without order fields the rows are ordered by id, so the id is the whole key.
    if (query.orderFields.empty())
        placement.key << rowId;
    // Columns 0 to 2 hold the selected flag, the placeable flag and the following id, so the key
    // of order field 0 is in column 3.
    for (size_t i = 0; i < query.orderFields.size(); ++i)
        placement.key << layout_->readCompare(result, 0, 3 + int(i), query.orderFields[i]);
    return placement;
}

QVariantList PgTableStore::orderKey(const RowQuery& query, qint64 rowId) const
{
    const PgRowQuerySql sql = PgRowQuerySql::orderKey(*layout_, query, rowId);
    const PgResult result = runOnTable(sql.sql, sql.params);
    if (result.rows() == 0)
        throwRowGone();
    if (query.orderFields.empty())
        return {result.int64(0, 0)};
    QVariantList key;
    for (size_t i = 0; i < query.orderFields.size(); ++i)
        key << layout_->readCompare(result, 0, int(i), query.orderFields[i]);
    return key;
}

// Gives one key per requested id, in the order of rowIds, and throws if any of the rows is gone.
std::vector<QVariantList> PgTableStore::orderKeys(const RowQuery& query, const std::vector<qint64>& rowIds) const
{
    if (int(rowIds.size()) > mostRowsPerRead())
        throw EngineError(QStringLiteral("Too many rows for one read: %1").arg(rowIds.size()));
    QStringList columns{QLatin1String(PgLayout::idColumn)};
    for (const int field : query.orderFields)
        columns << layout_->compareColumn(field, query.caseInsensitive);
    QStringList ids;
    for (const qint64 id : rowIds)
        ids << QString::number(id);
    PgParams params;
    // The ids travel as one array literal, such as {7,3,7}, so the statement's text is the same
    // however many there are.
    params.addAsText(u'{' + ids.join(u',') + u'}', kInt8Array);
    const PgResult result = runOnTable(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ANY($1)")
                                                 .arg(columns.join(QStringLiteral(", ")), layout_->table(),
                                                      QLatin1String(PgLayout::idColumn)),
                                             params);
    // ANY returns each matching row once and in no set order. For ids 7, 3, 7 the server sends two
    // rows; looking them up by id gives back three keys in the requested order.
    std::map<qint64, QVariantList> byId;
    for (int i = 0; i < result.rows(); ++i) {
        QVariantList key;
        if (query.orderFields.empty())
            key << result.int64(i, 0);
        for (size_t f = 0; f < query.orderFields.size(); ++f)
            key << layout_->readCompare(result, i, int(f) + 1, query.orderFields[f]);
        byId.emplace(result.int64(i, 0), std::move(key));
    }
    std::vector<QVariantList> keys;
    keys.reserve(rowIds.size());
    for (const qint64 id : rowIds) {
        const auto found = byId.find(id);
        if (found == byId.end())
            throwRowGone();
        keys.push_back(found->second);
    }
    return keys;
}

// Builds the key from values in hand, without asking the server. A field beyond the end of the
// list counts as null, and nulls stay null instead of going through compareValue. With no order
// fields the key is empty, since no row id is known here.
QVariantList PgTableStore::orderKeyOf(const RowQuery& query, const QVariantList& values) const
{
    QVariantList key;
    for (const int field : query.orderFields) {
        const QVariant value = field < values.size() ? values[field] : QVariant();
        key << (value.isNull() ? QVariant() : layout_->compareValue(field, value, query.caseInsensitive));
    }
    return key;
}

QVariantList PgTableStore::readRow(qint64 rowId) const
{
    requireLock();
    PgParams params;
    params.addInt64(rowId);
    const PgResult result = runOnTable(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1")
                                                 .arg(layout_->valueColumns(), layout_->table(),
                                                      QLatin1String(PgLayout::idColumn)),
                                             params);
    if (result.rows() == 0)
        throwRowGone();
    return valuesOf(*layout_, result, 0, 0);
}

// Unlike readRow, this leaves out rows that are gone instead of throwing. The result has no set
// order and holds a repeated id once, so callers must match rows by the id in each pair, not by
// position.
std::vector<std::pair<qint64, QVariantList>> PgTableStore::readRows(const std::vector<qint64>& rowIds) const
{
    requireLock();
    if (int(rowIds.size()) > mostRowsPerRead())
        throw EngineError(QStringLiteral("Too many rows for one read: %1").arg(rowIds.size()));
    std::vector<std::pair<qint64, QVariantList>> rows;
    if (rowIds.empty())
        return rows;
    QStringList ids;
    for (const qint64 id : rowIds)
        ids << QString::number(id);
    PgParams params;
    params.addAsText(u'{' + ids.join(u',') + u'}', kInt8Array);
    const PgResult result = runOnTable(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ANY($1)")
                                                 .arg(QLatin1String(PgLayout::idColumn), layout_->valueColumns(),
                                                      layout_->table()),
                                             params);
    rows.reserve(size_t(result.rows()));
    for (int i = 0; i < result.rows(); ++i)
        rows.emplace_back(result.int64(i, 0), valuesOf(*layout_, result, i, 1));
    return rows;
}

// Calls row for each existing row with an id from first to last, both included, in id order. Gaps
// are skipped: for 1 to 3 with row 2 deleted, it is called for 1 and 3.
void PgTableStore::scanRows(const std::vector<int>& fieldIndexes, qint64 first, qint64 last, const ScannedRow& row) const
{
    QStringList columns{QLatin1String(PgLayout::idColumn)};
    for (const int field : fieldIndexes)
        columns << layout_->column(field);
    PgParams params;
    params.addInt64(first).addInt64(last);
    const PgResult result = runOnTable(QStringLiteral("SELECT %1 FROM %2 WHERE %3 BETWEEN $1 AND $2 ORDER BY %3")
                                                 .arg(columns.join(QStringLiteral(", ")), layout_->table(),
                                                      QLatin1String(PgLayout::idColumn)),
                                             params);
    // One list is reused for all rows and overwritten before each call, so a receiver must copy or
    // take what it wants to keep.
    QVariantList values(qsizetype(fieldIndexes.size()));
    for (int i = 0; i < result.rows(); ++i) {
        for (size_t f = 0; f < fieldIndexes.size(); ++f)
            values[qsizetype(f)] = layout_->readValue(result, i, int(f) + 1, fieldIndexes[f]);
        row(result.int64(i, 0), &values);
    }
}

bool PgTableStore::rowExists(qint64 rowId) const
{
    PgParams params;
    params.addInt64(rowId);
    return runOnTable(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1")
                                .arg(layout_->table(), QLatin1String(PgLayout::idColumn)),
                            params)
               .rows() > 0;
}

qint64 PgTableStore::rowCount() const
{
    // count(*) without grouping gives exactly one row even for an empty table, so row 0 can be
    // read unchecked.
    return runOnTable(QStringLiteral("SELECT count(*) FROM %1").arg(layout_->table()), PgParams())
        .int64(0, 0);
}

// A removed table has no counter: -1, which no counter ever is.
qint64 PgTableStore::dataVersion() const
{
    PgParams params;
    params.addText(name_);
    const PgResult result = connection_->run(PgCatalog::changesSql(*connection_), params, true);
    return result.rows() == 0 ? -1 : result.int64(0, 0);
}

}  // namespace engine

namespace engine {

// The mark to hand to changesSince later. -1 means there is no usable log, and changesSince then
// reports the data version alone.
qint64 PgTableStore::changeMark() const
{
    if (!hasChangeLog_)
        return -1;
    PgParams params;
    params.addText(name_);
    try {
        const PgResult result = connection_->run(PgChangeLog::markSql(*connection_), params, true);
        return result.rows() == 0 ? -1 : result.int64(0, 0);
    } catch (const EngineError&) {
        // A lost connection must not pass for a missing log, so it goes on to the caller.
        if (connection_->connection().isLost())
            throw;
        return -1;  // the log was taken away: the rows are read again at each change
    }
}

// The data version, the log's version and how far back it reaches, and each row changed
// since the mark with whether the query selects it and its order key: one row for the table
// and one for each changed row (none: nothing changed).
TableStore::Changes PgTableStore::changesSince(qint64 mark, const RowQuery& query, int mostRows, qint64) const
{
    Changes changes;
    if (!hasChangeLog_ || mark < 0) {
        changes.version = dataVersion();
        return changes;
    }
    PgParams params;
    // These three must be bound first, because the statement below names them $1, $2 and $3. The
    // limit is one above mostRows so that too many changes can be told from exactly enough: with
    // mostRows 100, a 101st row shows the overflow.
    params.addText(name_).addInt64(mark).addInt64(mostRows + 1);
    const QString selected = PgRowQuerySql::conditions(*layout_, query, params);
    QStringList keys;
    for (const int field : query.orderFields)
        keys << layout_->compareColumn(field, query.caseInsensitive);
    if (keys.isEmpty())
        keys << QLatin1String(PgLayout::idColumn);
    const QString id = QLatin1String(PgLayout::idColumn);
    // The row that follows a selected one, where the order's index can start at its key: one
    // order field, no filter, ascending or on a field that holds no nulls. Inside, the
    // unqualified columns are those of f.
    QString following = QStringLiteral("NULL::bigint");
    // Descending order puts nulls last, and a comparison with "<" never finds them, so the last
    // row before the nulls would seem to have no follower. Ascending order puts them first, where
    // no non-null key needs to reach them.
    const bool seeks = query.orderFields.size() == 1 && !query.filter &&
                       (!query.descending || layout_->fields()[query.orderFields[0]].required);
    if (seeks) {
        const QString key = keys[0];
        const QString conditions = PgRowQuerySql::conditions(*layout_, query, params);
        // Equal keys are ordered by ascending id in both directions. Ascending from key 5, id 10,
        // among (5, 8), (5, 12) and (7, 1), the bounds leave the last two and the first of them,
        // id 12, is the follower.
        following = QStringLiteral("(SELECT f.%1 FROM %2 f WHERE %3 AND f.%4 %5= d.%4 AND (f.%4 %5 d.%4 OR f.%1 > d.%1) "
                                   "ORDER BY f.%4 %6, f.%1 LIMIT 1)")
                        .arg(id, layout_->table(), conditions, key,
                             query.descending ? QStringLiteral("<") : QStringLiteral(">"),
                             query.descending ? QStringLiteral("DESC NULLS LAST") : QStringLiteral("ASC NULLS FIRST"));
    }
    QStringList outerKeys, innerKeys;
    for (const QString& key : keys) {
        outerKeys << QStringLiteral("c.") + key;
        innerKeys << QStringLiteral("d.") + key;
    }
    // One statement sees one snapshot, so the versions and the changed rows agree. The query's
    // conditions apply inside d, before the join, so a deleted row and one the query leaves out
    // both come back with selected false. The outer LEFT JOIN keeps the version row when nothing
    // changed.
    const QString sql =
        QStringLiteral("SELECT (%1), a.\"$version\", a.\"$kept_from\", c.\"$row\", c.present, c.selected, c.following, %2 "
                       "FROM %3 a LEFT JOIN LATERAL (SELECT l.\"$row\", TRUE AS present, d.%4 IS NOT NULL AS selected, "
                       "%9 AS following, %5 FROM "
                       "(SELECT DISTINCT \"$row\" FROM %6 WHERE \"$table\" = $1 AND \"$version\" > $2 LIMIT $3) l "
                       "LEFT JOIN (SELECT * FROM %7 WHERE %8) d ON d.%4 = l.\"$row\") c ON a.\"$version\" > $2 "
                       "WHERE a.\"$table\" = $1")
            .arg(PgCatalog::changesSql(*connection_), outerKeys.join(QStringLiteral(", ")),
                 connection_->qualified(QLatin1String(PgChangeLog::versionTable)), id, innerKeys.join(QStringLiteral(", ")),
                 connection_->qualified(QLatin1String(PgChangeLog::logTable)), layout_->table(), selected, following);
    const PgResult result = runOnTable(sql, params);
    if (result.rows() == 0) {  // the log lost its version row
        changes.version = dataVersion();
        return changes;
    }
    changes.version = result.isNull(0, 0) ? -1 : result.int64(0, 0);
    changes.mark = result.int64(0, 1);
    // The log must reach back to the mark: kept from 40, it can answer for mark 40 but not for 39.
    changes.known = result.int64(0, 2) <= mark;
    // Columns 0 to 2 repeat the versions on each row, 3 to 6 describe the changed row, and its key
    // starts at 7.
    constexpr int kFirstKey = 7;
    for (int i = 0; changes.known && i < result.rows(); ++i) {
        if (result.isNull(i, 4))
            break;  // no row changed: the one row holds none
        if (result.isNull(i, 3)) {
            changes.known = false;  // a change whose rows the log could not list
            break;
        }
        ChangedRow row;
        row.rowId = result.int64(i, 3);
        if (result.boolean(i, 5)) {
            QVariantList key;
            if (query.orderFields.empty())
                key << result.int64(i, kFirstKey);
            for (size_t f = 0; f < query.orderFields.size(); ++f)
                key << layout_->readCompare(result, i, kFirstKey + int(f), query.orderFields[f]);
            // A null key compares with nothing, so its null follower would not mean that the row
            // is last. For other keys, followingKnown with following unset does mean that.
            row.followingKnown = seeks && !key.value(0).isNull();
            if (row.followingKnown && !result.isNull(i, 6))
                row.following = result.int64(i, 6);
            row.key = std::move(key);
        }
        changes.rows.push_back(std::move(row));
    }
    if (int(changes.rows.size()) > mostRows)
        changes.known = false;
    // A partial list could be taken for the full set of changes, so it is dropped.
    if (!changes.known)
        changes.rows.clear();
    return changes;
}

}  // namespace engine
