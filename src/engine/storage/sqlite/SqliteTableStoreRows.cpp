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
    QVariantList key;
    if (query.orderFields.empty())
        return {select.int64(0)};
    for (size_t i = 0; i < query.orderFields.size(); ++i) {
        const int column = int(i);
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
    if (lookupStatements_.size() >= kMaxLookupStatements && !lookupStatements_.count(sql))
        lookupStatements_.clear();
    return cached(db_, lookupStatements_[sql], sql);
}

QVariantList SqliteTableStore::readRow(qint64 rowId) const
{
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

std::vector<std::pair<qint64, QVariantList>> SqliteTableStore::readRows(const std::vector<qint64>& rowIds) const
{
    if (int(rowIds.size()) > rowsPerRead)
        throw EngineError(QStringLiteral("Too many rows for one read: %1").arg(rowIds.size()));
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
            for (int i = 0; i < fields_.size(); ++i)
                values << readCheckedValue(select, i + 1, fields_[i], path_);
        } catch (const EngineError&) {
            continue;  // a damaged row: left out, so readRow reports it and its neighbours read
        }
        rows.emplace_back(select.int64(0), std::move(values));
    }
    return rows;
}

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
    QVariantList values(qsizetype(fieldIndexes.size()));
    while (select.step()) {
        bool damaged = false;
        try {
            for (size_t i = 0; i < fieldIndexes.size(); ++i)
                values[qsizetype(i)] = readCheckedValue(select, int(i) + 1, fields_[fieldIndexes[i]], path_);
        } catch (const EngineError&) {
            damaged = true;
        }
        row(select.int64(0), damaged ? nullptr : &values);
    }
}

// A statement (PRAGMA data_version) would take and drop the read lock, which costs more than
// a cursor move. In the rollback journal mode the tables use, every commit increments the
// change counter in the file's header (4 bytes, big-endian, at offset 24): one read of the
// connection's own file, without a lock. A commit going on meanwhile shows at the next call.
qint64 SqliteTableStore::dataVersion() const
{
    sqlite3_file* file = nullptr;
    unsigned char counter[4];
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->xRead(file, counter, 4, 24) != SQLITE_OK)
        throw EngineError(QStringLiteral("Cannot read the change counter of %1").arg(path_));
    return qint64(counter[0]) << 24 | counter[1] << 16 | counter[2] << 8 | counter[3];
}

qint64 SqliteTableStore::changeMark() const
{
    return changeLog_->mark();
}

// The version first: a commit after it shows in the log as well, and is taken in again at
// the next call, which sees the version moved.
TableStore::Changes SqliteTableStore::changesSince(qint64 mark, const RowQuery& query, int mostRows) const
{
    Changes changes;
    changes.version = dataVersion();
    // The log and the rows' keys in one read transaction: after another connection's commit
    // each transaction begins by finding the file changed, which costs more than the reads.
    SqliteChangeLog::ReadTransaction transaction(*changeLog_);
    const SqliteChangeLog::Read read = changeLog_->since(mark, mostRows);
    changes.known = read.known;
    changes.mark = read.mark;
    for (const qint64 rowId : read.rowIds) {
        ChangedRow row;
        row.rowId = rowId;
        if (rowSelected(query, rowId)) {
            row.key = orderKey(query, rowId);
            // The row that follows it, where the order's index can start at its key (as on a
            // server): no filter, a known first key value, ascending or on a field without nulls.
            row.followingKnown = !query.orderFields.empty() && !query.filter && !row.key->value(0).isNull() &&
                                 (!query.descending || fields_[query.orderFields[0]].required);
            if (row.followingKnown) {
                RowQuery following = query;
                const RowQuery::Position after{*row.key, rowId};
                following.after = &after;
                row.following = selectFirst(following, {});
            }
        }
        changes.rows.push_back(std::move(row));
    }
    transaction.commit();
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
    count.step();
    return count.int64(0);
}

}  // namespace engine
