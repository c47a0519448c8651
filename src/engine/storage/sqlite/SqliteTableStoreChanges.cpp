/*
 * Writes rows to an open table, each change in a SQLite transaction that is rolled back unless it
 * reaches its commit. Inserts share one cached prepared statement, while updates and deletes
 * prepare theirs at each call. An update or delete that is given the row as the caller read it
 * first compares it with the stored row inside the same transaction, and returns false, changing
 * nothing, when they differ.
 */
#include "SqliteTableStore.h"

#include "SqliteFiles.h"
#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "SqliteValues.h"
#include "TableFileFormat.h"
#include "TableSchema.h"
#include "engine/dataset/EngineError.h"

#include <sqlite3.h>

// Changing a table file's rows: each change one transaction.

namespace engine {

using namespace tablefile;

qint64 SqliteTableStore::insertRow(const QVariantList& values)
{
    SqliteStatement& insert = cached(db_, insertStatement_, schema_->insertSql());
    const QVariantList params = schema_->insertParams(values);
    SqliteTransaction transaction(db_);
    {
        // SQLite refuses new bindings on a statement that is still running, so the cached insert
        // is reset as this block ends, on an exception too.
        const StatementReset reset(insert);
        insert.bindAll(params);
        insert.step();
    }
    // The id is that of the connection's latest insert, so no other insert through db_ may come
    // between the step and this call.
    const qint64 rowId = sqlite3_last_insert_rowid(db_);
    transaction.commit();
    return rowId;
}

bool SqliteTableStore::rowHolds(qint64 rowId, const std::vector<int>& fields, const QVariantList& asRead) const
{
    SqliteStatement& select = cached(db_, readRowStatement_, schema_->readRowSql());
    const StatementReset reset(select);
    select.bind(1, rowId);
    if (!select.step())
        return false;  // deleted meanwhile
    for (const int field : fields) {
        const QVariant stored = readValue(select, field, fields_[field].type);
        // A field past the end of `asRead` counts as read null: with two values in it, field 2
        // matches only a stored null.
        const QVariant read = field < asRead.size() ? asRead.at(field) : QVariant();
        if (stored.isNull() != read.isNull() || (!stored.isNull() && stored != read))
            return false;
    }
    return true;
}

bool SqliteTableStore::updateRow(qint64 rowId, const std::vector<std::pair<int, QVariant>>& changes,
                          const QVariantList* asRead)
{
    if (changes.empty())
        return true;
    const TableSchema::Statement sql = schema_->update(rowId, changes);
    SqliteTransaction transaction(db_);
    if (asRead) {
        // Inside the transaction, so that nobody can change the row between the check and
        // the write: every changed field must still hold the value it had as read.
        std::vector<int> changed;
        for (const auto& change : changes)
            changed.push_back(change.first);
        // Fields outside `changes` are not compared: if the caller changes field 1 and someone
        // else has altered field 3, the update still goes ahead.
        if (!rowHolds(rowId, changed, *asRead))
            return false;
    }
    SqliteStatement update(db_, sql.sql);
    update.bindAll(sql.params);
    update.step();
    // SQLite counts a matched row even when its new values equal the old ones, so zero means that
    // no row matched.
    if (sqlite3_changes(db_) == 0) {
        if (asRead)
            return false;
        throwRowGone();
    }
    transaction.commit();
    return true;
}

bool SqliteTableStore::deleteRow(qint64 rowId, const QVariantList* asRead)
{
    SqliteTransaction transaction(db_);
    if (asRead) {
        // Every field, inside the transaction: the row goes only as the caller saw it.
        std::vector<int> all(fields_.size());
        for (int i = 0; i < fields_.size(); ++i)
            all[i] = i;
        if (!rowHolds(rowId, all, *asRead))
            return false;
    }
    SqliteStatement remove(db_, QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                    .arg(QLatin1String(TableSchema::dataTable), QLatin1String(TableSchema::idColumn)));
    remove.bind(1, rowId);
    remove.step();
    if (sqlite3_changes(db_) == 0) {
        if (asRead)
            return false;
        throwRowGone();
    }
    transaction.commit();
    return true;
}

void SqliteTableStore::insertRows(const std::vector<QVariantList>& rows)
{
    if (rows.empty())
        return;
    SqliteStatement& insert = cached(db_, insertStatement_, schema_->insertSql());
    SqliteTransaction transaction(db_);
    // With five rows of which the third fails, the first two are committed, the last two are not
    // tried, and the caller gets the third's error.
    for (const QVariantList& row : rows) {
        try {
            // Declared inside the try block, so the statement is reset before the handler commits.
            const StatementReset reset(insert);
            insert.bindAll(schema_->insertParams(row));
            insert.step();
        } catch (const EngineError&) {
            // A failed insert undoes only itself: the rows before it are kept.
            transaction.commit();
            throw;
        }
    }
    transaction.commit();
}

void SqliteTableStore::insertAllRows(const std::vector<QVariantList>& rows, std::size_t* failedRow)
{
    if (rows.empty())
        return;
    SqliteStatement& insert = cached(db_, insertStatement_, schema_->insertSql());
    SqliteTransaction transaction(db_);  // rolled back unless committed
    // Unlike insertRows, an exception here passes the commit by, so the rows before the failing
    // one go too.
    insertEach(insert, *schema_, rows, failedRow);
    transaction.commit();
}


}  // namespace engine
