#include "SqliteTableStore.h"

#include "SqliteChangeLog.h"
#include "SqliteFiles.h"
#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "SqliteValues.h"
#include "TableFileFormat.h"
#include "TableSchema.h"
#include "engine/dataset/EngineError.h"
#include "RowQuerySql.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

// Reading a table file's rows.

namespace engine {

using namespace tablefile;

// --- Rows -----------------------------------------------------------------------------

bool SqliteTableStore::rowSelected(const RowQuery& query, qint64 rowId) const
{
    const RowQuerySql sql = RowQuerySql::membership(*schema_, query);
    SqliteStatement& select = lookupStatement(sql.sql);
    const StatementReset reset(select);
    select.bindAll(sql.params);
    // The row id takes the place after the query's own parameters: with two of them it is bound at
    // 3.
    select.bind(int(sql.params.size()) + 1, rowId);
    return select.step();
}

QVariantList SqliteTableStore::orderKey(const RowQuery& query, qint64 rowId) const
{
    SqliteStatement& select = lookupStatement(RowQuerySql::orderKey(*schema_, query));
    const StatementReset reset(select);
    select.bind(1, rowId);
    if (!select.step())
        throwRowGone();
    return readOrderKey(select, 0, query);
}

// The order key columns of RowQuerySql::orderKey, from `firstColumn` on.
QVariantList SqliteTableStore::readOrderKey(const SqliteStatement& select, int firstColumn, const RowQuery& query) const
{
    if (query.orderFields.empty())
        return {select.int64(firstColumn)};
    QVariantList key;
    for (size_t i = 0; i < query.orderFields.size(); ++i) {
        const int column = firstColumn + int(i);
        const FieldType type = fields_[query.orderFields[i]].type;
        if (select.isNull(column))
            key << QVariant();
        else if (type == FieldType::Text)
            key << select.text(column);
        else if (type == FieldType::Money)
            key << select.real(column);
        else
            key << select.int64(column);
    }
    return key;
}

// Builds the key from values in memory, without reading the file, so the row need not exist. A
// field past the end of `values` gives null, and no order fields give an empty key.
QVariantList SqliteTableStore::orderKeyOf(const RowQuery& query, const QVariantList& values) const
{
    QVariantList key;
    for (const int field : query.orderFields) {
        const QVariant value = field < values.size() ? values[field] : QVariant();
        key << (value.isNull() ? QVariant() : schema_->compareValue(field, value, query.caseInsensitive));
    }
    return key;
}

SqliteStatement& SqliteTableStore::lookupStatement(const QString& sql) const
{
    constexpr std::size_t kMaxLookupStatements = 32;
    // When the map is full, a new query text clears it whole, destroying every statement in it. A
    // reference returned earlier is then dangling, so callers must finish with one lookup
    // statement before asking for another.
    if (lookupStatements_.size() >= kMaxLookupStatements && !lookupStatements_.count(sql))
        lookupStatements_.clear();
    return cached(db_, lookupStatements_[sql], sql);
}

QVariantList SqliteTableStore::readRow(qint64 rowId) const
{
    // The row the last search found, read with it, is what this read would find while no
    // commit has been made since (the file's change counter stays).
    if (lastSearch_.lookup && lastSearch_.rowId == rowId) {
        lastSearch_.lookup->readsRow = true;
        lastSearch_.read = true;
        if (std::optional<QVariantList> values = std::exchange(lastSearch_.values, std::nullopt)) {
            qint64 counter = -1;
            try {
                counter = dataVersion();
            } catch (const EngineError&) {
            }
            if (counter == lastSearch_.counter)
                return std::move(*values);
        }
    }
    SqliteStatement& select = cached(db_, readRowStatement_, schema_->readRowSql());
    const StatementReset reset(select);
    select.bind(1, rowId);
    if (!select.step())
        throwRowGone();
    QVariantList values;
    values.reserve(fields_.size());
    for (int i = 0; i < fields_.size(); ++i)
        values << readCheckedValue(select, i, fields_[i], path_);
    return values;
}

// Rows come back in whatever order SQLite finds them, not that of `rowIds`, so callers match them
// by the id in each pair. An id with no row is left out, and one given twice yields one row.
std::vector<std::pair<qint64, QVariantList>> SqliteTableStore::readRows(const std::vector<qint64>& rowIds) const
{
    if (int(rowIds.size()) > rowsPerRead)
        throw EngineError(QStringLiteral("Too many rows for one read: %1").arg(rowIds.size()));
    // The statement always has `rowsPerRead` places, so one prepared text serves every batch size
    // up to that limit; a larger batch is refused above because it would have no place to bind to.
    if (!readRowsStatement_) {
        QStringList columns{QLatin1String(TableSchema::idColumn)};
        for (int i = 0; i < fields_.size(); ++i)
            columns << schema_->column(i);
        QStringList marks;
        for (int i = 0; i < rowsPerRead; ++i)
            marks << QStringLiteral("?");
        readRowsStatement_ = std::make_unique<SqliteStatement>(
            db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
                     .arg(columns.join(QStringLiteral(", ")), QLatin1String(TableSchema::dataTable),
                          QLatin1String(TableSchema::idColumn), marks.join(QStringLiteral(", "))));
    }
    SqliteStatement& select = *readRowsStatement_;
    const StatementReset reset(select);  // also unbinds: unused places stay null, matching nothing
    for (size_t i = 0; i < rowIds.size(); ++i)
        select.bind(int(i) + 1, rowIds[i]);
    std::vector<std::pair<qint64, QVariantList>> rows;
    rows.reserve(rowIds.size());
    while (select.step()) {
        QVariantList values;
        values.reserve(fields_.size());
        try {
            // Column 0 is the row id, so field i is read from column i + 1, whereas readRow finds
            // it at column i.
            for (int i = 0; i < fields_.size(); ++i)
                values << readCheckedValue(select, i + 1, fields_[i], path_);
        } catch (const EngineError&) {
            continue;  // a damaged row: left out, so readRow reports it and its neighbours read
        }
        rows.emplace_back(select.int64(0), std::move(values));
    }
    return rows;
}

// Both ends of the range are included and rows arrive in id order; `first` above `last` yields
// none. The read stays open while `row` runs.
void SqliteTableStore::scanRows(const std::vector<int>& fieldIndexes, qint64 first, qint64 last, const ScannedRow& row) const
{
    QStringList columns{QLatin1String(TableSchema::idColumn)};
    for (const int field : fieldIndexes)
        columns << schema_->column(field);
    SqliteStatement select(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 BETWEEN ? AND ? ORDER BY %3")
                                    .arg(columns.join(QStringLiteral(", ")), QLatin1String(TableSchema::dataTable),
                                         QLatin1String(TableSchema::idColumn)));
    select.bind(1, first);
    select.bind(2, last);
    // One list is refilled for every row, so the pointer given to `row` holds that row's values
    // only during the call; a callback that keeps them must copy them.
    QVariantList values(qsizetype(fieldIndexes.size()));
    while (select.step()) {
        bool damaged = false;
        try {
            for (size_t i = 0; i < fieldIndexes.size(); ++i)
                values[qsizetype(i)] = readCheckedValue(select, int(i) + 1, fields_[fieldIndexes[i]], path_);
        } catch (const EngineError&) {
            // The list may now mix this row's values with those of the row before, which is why
            // null is passed in its place.
            damaged = true;
        }
        row(select.int64(0), damaged ? nullptr : &values);
    }
}

// A statement (PRAGMA data_version) would take and drop the read lock, which costs more than
// a cursor move. In the rollback journal mode the tables use, every commit increments the
// change counter in the file's header (4 bytes, big-endian, at offset 24): one read of the
// connection's own file, without a lock. A commit going on meanwhile shows at the next call.
// The same read takes the schema cookie (at offset 40), which tells the change log whether
// its triggers need looking for again.
qint64 SqliteTableStore::dataVersion() const
{
    sqlite3_file* file = nullptr;
    unsigned char header[20];
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->xRead(file, header, 20, 24) != SQLITE_OK) {
        schemaCookie_ = -1;
        throw EngineError(QStringLiteral("Cannot read the change counter of %1").arg(path_));
    }
    const auto bigEndian = [&](int at) {
        return qint64(header[at]) << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
    };
    schemaCookie_ = bigEndian(16);
    return bigEndian(0);
}

qint64 SqliteTableStore::changeMark() const
{
    return changeLog_->mark();
}

// The version first (with the schema cookie, for the log's triggers): a commit after it shows
// in the log as well, and is taken in again at the next call, which sees the version moved.
// After another connection's commit every read transaction begins by finding the file
// changed and its cached pages gone, so the log and what placing its rows needs are read in
// one statement, in the one read transaction that statement makes. Orders the statement
// cannot seek the following row for (several fields) look it up in the same transaction.
TableStore::Changes SqliteTableStore::changesSince(qint64 mark, const RowQuery& query, int mostRows,
                                                   qint64 versionNow) const
{
    Changes changes;
    changes.version = versionNow >= 0 && schemaCookie_ >= 0 ? versionNow : dataVersion();
    if (mark < 0 || !changeLog_->whole(schemaCookie_))
        return changes;
    const bool oneStatement = RowQuerySql::followsInOneStatement(*schema_, query);
    const bool seeksApart = !oneStatement && query.orderFields.size() > 1 && !query.filter &&
                            (!query.descending || fields_[query.orderFields[0]].required);
    std::optional<SqliteChangeLog::ReadTransaction> transaction;
    if (seeksApart)
        transaction.emplace(*changeLog_);
    std::optional<ChangedRowsShape> shape;
    if (!query.filter) {
        shape.emplace();
        shape->orderFields = query.orderFields;
        shape->descending = query.descending;
        shape->caseInsensitive = query.caseInsensitive;
        for (const Condition& condition : query.range)
            shape->range.emplace_back(condition.field, condition.caseInsensitive, condition.value.isNull());
    }
    RowQuerySql sql;
    int markParameter = 0;
    if (changedRowsStatement_ && shape && shape == changedRowsShape_) {
        sql.params = RowQuerySql::changedRowsParams(*schema_, query, oneStatement);
        markParameter = changedRowsMark_;
    } else {
        sql = RowQuerySql::changedRows(*schema_, query, oneStatement, &markParameter);
        changedRowsStatement_.reset();
        changedRowsStatement_ = std::make_unique<SqliteStatement>(db_, sql.sql);
        changedRowsShape_ = shape;  // none for a filter: built again next time
        changedRowsMark_ = markParameter;
    }
    SqliteStatement& select = *changedRowsStatement_;
    int entries = 0;  // more than mostRows: more changes than are worth placing one by one
    {
        const StatementReset reset(select);
        select.bindAll(sql.params);
        select.bind(markParameter, mark);
        select.bind(markParameter + 1, qint64(mostRows) + 1);
        const int firstKey = 4;
        const int followingColumn = firstKey + std::max(1, int(query.orderFields.size()));
        // Each row once, however often it was saved: SQLite's DISTINCT would build a
        // temporary table at every click, which costs more than the rest of the statement.
        std::unordered_set<qint64> seen;
        while (select.step()) {
            changes.known = !select.isNull(0) && select.int64(0) <= mark;
            changes.mark = select.int64(1);
            if (select.isNull(2))
                continue;  // nothing changed: the one row holds the log alone
            ++entries;
            if (!seen.insert(select.int64(2)).second)
                continue;
            ChangedRow row;
            row.rowId = select.int64(2);
            if (!select.isNull(3)) {
                row.key = readOrderKey(select, firstKey, query);
                row.followingKnown = (oneStatement || seeksApart) && !row.key->value(0).isNull();
                if (row.followingKnown && oneStatement && !select.isNull(followingColumn))
                    row.following = select.int64(followingColumn);
            }
            changes.rows.push_back(std::move(row));
        }
    }
    if (entries > mostRows || !changes.known) {
        changes.known = false;
        changes.rows.clear();
    }
    if (seeksApart) {
        for (ChangedRow& row : changes.rows) {
            if (!row.followingKnown)
                continue;
            RowQuery following = query;
            const RowQuery::Position after{*row.key, row.rowId};
            following.after = &after;
            row.following = selectFirst(following, {});
        }
        transaction->commit();
    }
    return changes;
}

bool SqliteTableStore::rowExists(qint64 rowId) const
{
    SqliteStatement& select = cached(
        db_, rowExistsStatement_,
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
            .arg(QLatin1String(TableSchema::dataTable), QLatin1String(TableSchema::idColumn)));
    const StatementReset reset(select);
    select.bind(1, rowId);
    return select.step();
}

qint64 SqliteTableStore::rowCount() const
{
    SqliteStatement count(db_, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(TableSchema::dataTable)));
    // An aggregate without grouping yields exactly one row, even for an empty table, so the step's
    // result needs no test. SQLite keeps no stored count, so the cost grows with the table.
    count.step();
    return count.int64(0);
}

}  // namespace engine
