#include "TableFile.h"

#include "FilterExpression.h"
#include "RowQuerySql.h"
#include "SqliteStatement.h"
#include "TableSchema.h"

#include <atomic>
#include <cstdlib>

// How a table file finds the rows a query selects: the whole ordered list, or its first row
// that meets extra conditions, each by the plan that costs less for how the rows are stored.

namespace engine {

namespace {
std::atomic<quint64> passes{0};
}  // namespace

quint64 TableFile::passesMade()
{
    return passes;
}

// What a row costs each plan, in microseconds measured on a table of a million rows (a fetch
// of a row far from the one before it costs ten times one beside it). Rows within a few
// dozen ids of each other mostly share a page or its neighbour.
namespace {
constexpr int kPlanSample = 256;
constexpr qint64 kNearRows = 32;
constexpr double kWalkNear = 0.3, kWalkFar = 4.0;  // a row the walk passes
constexpr double kScan = 0.25;                     // a row of the table scanned
constexpr double kSort = 0.8;                      // a passing row sorted
}  // namespace

TableFile::RowPlan TableFile::planFor(const RowQuery& query) const
{
    // A range narrows the walk to its own rows; row id order is the storage order.
    if (!query.filter || query.filter->isEmpty() || !query.range.empty() || query.orderFields.empty())
        return RowPlan::WalkIndex;
    std::vector<qint64> ids;
    {
        SqliteStatement& first = lookupStatement(RowQuerySql::firstInOrder(*schema_, query, kPlanSample));
        const StatementReset reset(first);
        while (first.step())
            ids.push_back(first.int64(0));
    }
    if (int(ids.size()) < kPlanSample)
        return RowPlan::WalkIndex;  // a small table: both are quick
    int near = 0;
    for (size_t i = 1; i < ids.size(); ++i)
        near += std::abs(ids[i] - ids[i - 1]) <= kNearRows;
    const double nearShare = double(near) / double(ids.size() - 1);
    const RowQuerySql passing = RowQuerySql::passingAmongFirst(*schema_, query, kPlanSample);
    SqliteStatement& count = lookupStatement(passing.sql);
    const StatementReset reset(count);
    count.bindAll(passing.params);
    const double passingShare = count.step() ? double(count.int64(0)) / kPlanSample : 1.0;
    const double walk = nearShare * kWalkNear + (1 - nearShare) * kWalkFar;
    const double scan = kScan + passingShare * kSort;
    return scan < walk ? RowPlan::ScanAndSort : RowPlan::WalkIndex;
}

std::vector<qint64> TableFile::selectRowIds(const RowQuery& query) const
{
    ++passes;
    const RowQuerySql sql = planFor(query) == RowPlan::ScanAndSort ? RowQuerySql::sorted(*schema_, query)
                                                                    : RowQuerySql::build(*schema_, query);
    std::vector<qint64> ids;  // grown as it goes: counting the rows first would cost a pass
    SqliteStatement select(db_, sql.sql);
    select.bindAll(sql.params);
    while (select.step())
        ids.push_back(select.int64(0));
    return ids;
}

std::optional<qint64> TableFile::selectFirst(const RowQuery& query, const std::vector<Condition>& extra) const
{
    const RowQuerySql sql = RowQuerySql::build(*schema_, query, extra, true);
    SqliteStatement& select = lookupStatement(sql.sql);
    const StatementReset reset(select);
    select.bindAll(sql.params);
    if (!select.step())
        return std::nullopt;
    return select.int64(0);
}
}  // namespace engine
