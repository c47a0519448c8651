#include "PgTableStore.h"

#include "PgCatalog.h"
#include "PgError.h"
#include "PgLayout.h"
#include "PgRowInserts.h"
#include "PgStoreConnection.h"
#include "PgTransaction.h"
#include "engine/dataset/EngineError.h"

#include <QStringList>

// Changing a server table's rows: each change one transaction of the server, whose fate is
// asked when the connection is lost while it commits (PgTransaction).

namespace engine {

namespace {

[[noreturn]] void throwRowGone()
{
    throw EngineError(QStringLiteral("Record/key deleted"));
}

// Null matches only null: a stored 0 against a null as read counts as changed.
bool sameValue(const QVariant& stored, const QVariant& read)
{
    return stored.isNull() == read.isNull() && (stored.isNull() || stored == read);
}

}  // namespace

// One statement in a transaction of its own, so that the fate of a commit cut off by a lost
// connection can be asked (PgTransaction); the trigger bumps the counter in it. BEGIN, the
// statement and COMMIT go in one round trip, the new row's id sent back before COMMIT runs.
qint64 PgTableStore::insertRow(const QVariantList& values)
{
    requireLock();
    PgParams params;
    layout_->insertParams(params, values);
    PgTransaction transaction(connection_->connection());
    return transaction.commitWith([&] { return runOnTable(layout_->insertSql(), params); }).int64(0, 0);
}

bool PgTableStore::updateRow(qint64 rowId, const std::vector<std::pair<int, QVariant>>& changes,
                             const QVariantList* asRead)
{
    requireLock();
    if (changes.empty())
        return true;
    PgParams params;
    QStringList assignments;
    for (const auto& [field, value] : changes) {
        layout_->bind(params, field, value);
        assignments << QStringLiteral("%1 = $%2").arg(layout_->column(field)).arg(params.count());
        if (layout_->fields()[field].type == FieldType::Text) {
            layout_->bindCompare(params, field, value, false);
            assignments << QStringLiteral("%1 = $%2").arg(layout_->keyColumn(field, false)).arg(params.count());
            layout_->bindCompare(params, field, value, true);
            assignments << QStringLiteral("%1 = $%2").arg(layout_->keyColumn(field, true)).arg(params.count());
        }
    }
    params.addInt64(rowId);
    const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = $%4")
                               .arg(layout_->table(), assignments.join(QStringLiteral(", ")),
                                    QLatin1String(PgLayout::idColumn))
                               .arg(params.count());
    PgTransaction transaction(connection_->connection());
    if (!asRead) {
        if (transaction.commitWith([&] { return runOnTable(update, params); }).affectedRows() == 0)
            throwRowGone();  // committed nothing
        return true;
    }
    // The row locked inside the transaction, so that nobody changes it between the check and
    // the write: every changed field must still hold the value it had as read.
    std::vector<int> changed;
    for (const auto& change : changes)
        changed.push_back(change.first);
    if (!rowHolds(rowId, changed, *asRead))
        return false;
    runOnTable(update, params);
    transaction.commit();
    return true;
}

bool PgTableStore::rowHolds(qint64 rowId, const std::vector<int>& fields, const QVariantList& asRead) const
{
    PgParams id;
    id.addInt64(rowId);
    const PgResult stored = runOnTable(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1 FOR UPDATE")
                                                 .arg(layout_->valueColumns(), layout_->table(),
                                                      QLatin1String(PgLayout::idColumn)),
                                             id);
    if (stored.rows() == 0)
        return false;  // deleted meanwhile
    for (const int field : fields) {
        const QVariant read = field < asRead.size() ? asRead.at(field) : QVariant();
        if (!sameValue(layout_->readValue(stored, 0, field, field), read))
            return false;
    }
    return true;
}

bool PgTableStore::deleteRow(qint64 rowId, const QVariantList* asRead)
{
    requireLock();
    PgParams params;
    params.addInt64(rowId);
    const QString remove =
        QStringLiteral("DELETE FROM %1 WHERE %2 = $1").arg(layout_->table(), QLatin1String(PgLayout::idColumn));
    PgTransaction transaction(connection_->connection());
    if (!asRead) {
        if (transaction.commitWith([&] { return runOnTable(remove, params); }).affectedRows() == 0)
            throwRowGone();  // committed nothing
        return true;
    }
    // Every field, the row locked: it goes only as the caller saw it.
    std::vector<int> all(fields_.size());
    for (int i = 0; i < fields_.size(); ++i)
        all[i] = i;
    if (!rowHolds(rowId, all, *asRead))
        return false;
    runOnTable(remove, params);
    transaction.commit();
    return true;
}

void PgTableStore::insertRows(const std::vector<QVariantList>& rows)
{
    if (rows.empty())
        return;
    PgTransaction transaction(connection_->connection());
    try {
        insertRowsInBatches(*connection_, *layout_, rows, nullptr, true);
    } catch (const PgError& error) {
        if (PgCatalog::counterOverflowed(error))
            throw counterAtItsEnd(location_);
        if (connection_->connection().isLost())
            throw;
        transaction.commit();  // the rows before the failing one
        throw;
    } catch (const EngineError&) {
        if (connection_->connection().isLost())
            throw;
        transaction.commit();  // the rows before the failing one
        throw;
    }
    transaction.commit();
}

void PgTableStore::insertAllRows(const std::vector<QVariantList>& rows, std::size_t* failedRow)
{
    if (rows.empty())
        return;
    PgTransaction transaction(connection_->connection());  // rolled back unless committed
    try {
        insertRowsInBatches(*connection_, *layout_, rows, failedRow, false);
    } catch (const PgError& error) {
        if (PgCatalog::counterOverflowed(error))
            throw counterAtItsEnd(location_);
        throw;
    }
    transaction.commit();
}

}  // namespace engine
