/*
 * Gives stores their shared field lookup, fallbacks for those without a batched order key read or
 * a change log, and counters kept across the whole process.
 */
#include "TableStore.h"

#include <atomic>

namespace engine {

namespace {
// Atomic because stores used on different threads may add to the same totals.
std::atomic<quint64> passes{0};
std::atomic<quint64> firstRowScans{0};
std::atomic<quint64> commits{0};
}  // namespace

int TableStore::fieldIndex(const QString& name) const
{
    const QList<FieldDef>& all = fields();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::vector<QVariantList> TableStore::orderKeys(const RowQuery& query, const std::vector<qint64>& rowIds) const
{
    std::vector<QVariantList> keys;
    keys.reserve(rowIds.size());
    // One orderKey call per id: if any row is gone its throw discards the keys already gathered.
    for (const qint64 rowId : rowIds)
        keys.push_back(orderKey(query, rowId));
    return keys;
}

TableStore::Changes TableStore::changesSince(qint64, const RowQuery&, int, qint64 versionNow) const
{
    Changes changes;
    // `known` stays false, telling the caller to read the rows again; only a negative versionNow
    // costs a dataVersion() call.
    changes.version = versionNow >= 0 ? versionNow : dataVersion();
    return changes;
}

quint64 TableStore::passesMade() { return passes; }
quint64 TableStore::firstRowScansMade() { return firstRowScans; }
quint64 TableStore::commitsMade() { return commits; }
void TableStore::countPass() { ++passes; }
void TableStore::countFirstRowScan() { ++firstRowScans; }
void TableStore::countCommit() { ++commits; }

}  // namespace engine
