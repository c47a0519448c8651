#include "SqliteTableStore.h"

#include "engine/dataset/FilterExpression.h"
#include "RowQuerySql.h"
#include "SqliteStatement.h"
#include "SqliteValues.h"
#include "TableSchema.h"

#include <algorithm>
#include <cstdlib>

// How a table file finds the rows a query selects: the whole ordered list, or its first row
// that meets extra conditions, each by the plan that costs less for how the rows are stored.

namespace engine {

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

SqliteTableStore::RowPlan SqliteTableStore::planFor(const RowQuery& query) const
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

std::vector<qint64> SqliteTableStore::selectRowIds(const RowQuery& query) const
{
    countPass();
    const RowQuerySql sql = planFor(query) == RowPlan::ScanAndSort ? RowQuerySql::sorted(*schema_, query)
                                                                    : RowQuerySql::build(*schema_, query);
    std::vector<qint64> ids;  // grown as it goes: counting the rows first would cost a pass
    // Kept prepared: a master's every move reads its detail's range again.
    SqliteStatement& select = lookupStatement(sql.sql);
    const StatementReset reset(select);
    select.bindAll(sql.params);
    while (select.step())
        ids.push_back(select.int64(0));
    return ids;
}

namespace {

// A walk for a first match stops after this share of what a scan of the table would cost,
// which is in proportion to the file's pages (a narrow row costs the scan less than a wide
// one; a fetch costs the walk about the same): about 2.4 µs a page on the tables above.
constexpr double kWalkShareOfScan = 0.25;
constexpr double kScanPage = 2.4;

// Whether walking the order's index goes straight to the rows that meet `extra`: each of them
// fixes one of the order's leading columns (those the range and `extra` fix). Row id order
// is the storage order, which a scan for the first match follows anyway.
bool walkSeeksMatches(const TableSchema& schema, const SqliteTableStore::RowQuery& query,
                      const std::vector<SqliteTableStore::Condition>& extra)
{
    if (extra.empty() || query.orderFields.empty())
        return true;
    QStringList fixed;
    for (const std::vector<SqliteTableStore::Condition>* conditions : {&query.range, &extra}) {
        for (const SqliteTableStore::Condition& condition : *conditions)
            fixed << schema.compareColumn(condition.field, condition.caseInsensitive);
    }
    QStringList leading;
    for (const int field : query.orderFields) {
        const QString column = schema.compareColumn(field, query.caseInsensitive);
        if (!fixed.contains(column))
            break;
        leading << column;
    }
    return std::all_of(extra.begin(), extra.end(), [&](const SqliteTableStore::Condition& condition) {
        return leading.contains(schema.compareColumn(condition.field, condition.caseInsensitive));
    });
}

}  // namespace

// Where the walk cannot go straight to the matches it passes every visible row before the
// first one, each a fetch that is random when the rows are not stored in key order; a scan
// sorting the matches costs the table once, however far down the first match lies. So the
// walk goes on while it has cost less than a quarter of the scan (a match near the top is
// found without reading the rest), then the scan is made: at worst 1.25 scans' worth.
std::optional<qint64> SqliteTableStore::selectFirst(const RowQuery& query, const std::vector<Condition>& extra) const
{
    Lookup* kept = keptLookup(query, extra);
    if (kept && kept->seeks)
        return keptSearch(*kept, RowQuerySql::conditionParams(*schema_, query, extra));
    if (!kept && walkSeeksMatches(*schema_, query, extra))
        return firstRowOf(RowQuerySql::build(*schema_, query, extra, true));
    const double budget = kWalkShareOfScan * kScanPage * double(pageCount());
    {
        const RowQuerySql walk = RowQuerySql::markingMatches(*schema_, query, extra);
        SqliteStatement& select = lookupStatement(walk.sql);
        const StatementReset reset(select);
        select.bindAll(walk.params);
        double spent = 0;
        qint64 previous = -1;
        do {
            if (!select.step())
                return std::nullopt;
            const qint64 rowId = select.int64(0);
            if (select.int64(1) != 0)
                return rowId;
            spent += previous >= 0 && std::abs(rowId - previous) <= kNearRows ? kWalkNear : kWalkFar;
            previous = rowId;
        } while (spent <= budget);
    }  // reset before the next statement is prepared, which may clear the prepared ones
    countFirstRowScan();
    return firstRowOf(RowQuerySql::sorted(*schema_, query, extra, true));
}

std::optional<qint64> SqliteTableStore::firstRowOf(const RowQuerySql& sql) const
{
    SqliteStatement& select = lookupStatement(sql.sql);
    const StatementReset reset(select);
    select.bindAll(sql.params);
    if (!select.step())
        return std::nullopt;
    return select.int64(0);
}

// A search's row is mostly read next (the cursor goes to it, and its fields show): then it
// is read with the search, in its read transaction, and kept for that read (readRow) with the
// file's change counter as the transaction saw it, since each statement takes and drops
// SQLite's read lock, which costs more than the lookup itself.
std::optional<qint64> SqliteTableStore::keptSearch(Lookup& lookup, const QVariantList& params) const
{
    if (lastSearch_.lookup && !lastSearch_.read)
        lastSearch_.lookup->readsRow = false;
    lastSearch_ = {};
    SqliteStatement& select = *(lookup.readsRow ? lookup.row : lookup.rowId);
    const StatementReset reset(select);
    select.bindAll(params);
    if (!select.step())
        return std::nullopt;
    lastSearch_.lookup = &lookup;
    lastSearch_.rowId = select.int64(0);
    if (lookup.readsRow) {
        try {
            lastSearch_.counter = dataVersion();  // the read lock held: no commit meanwhile
            QVariantList values;
            values.reserve(fields_.size());
            for (int i = 0; i < fields_.size(); ++i)
                values << tablefile::readCheckedValue(select, i + 1, fields_[i], path_);
            lastSearch_.values = std::move(values);
        } catch (const EngineError&) {
            // a damaged row or an unreadable header: its own read reports it
        }
    }
    return lastSearch_.rowId;
}

// The search of the query's shape as kept, made and kept when new; none for a search with
// a filter, a position to follow or no extra conditions (the lookups that follow a row).
SqliteTableStore::Lookup* SqliteTableStore::keptLookup(const RowQuery& query, const std::vector<Condition>& extra) const
{
    if (query.filter || query.after || extra.empty())
        return nullptr;
    LookupShape shape{query.orderFields, query.descending, query.caseInsensitive, {}};
    for (const std::vector<Condition>* conditions : {&query.range, &extra}) {
        for (const Condition& condition : *conditions)
            shape.conditions.emplace_back(condition.field, condition.caseInsensitive, condition.value.isNull());
    }
    for (Lookup& lookup : lookups_) {
        if (lookup.shape == shape)
            return &lookup;
    }
    constexpr size_t kKeptLookups = 8;
    if (lookups_.size() >= kKeptLookups) {
        if (lastSearch_.lookup == &lookups_.front())
            lastSearch_ = {};
        lookups_.pop_front();
    }
    Lookup lookup{std::move(shape), walkSeeksMatches(*schema_, query, extra), true, nullptr, nullptr};
    if (lookup.seeks) {
        const QString sql = RowQuerySql::build(*schema_, query, extra, true).sql;
        lookup.rowId = std::make_unique<SqliteStatement>(db_, sql);
        lookup.row = std::make_unique<SqliteStatement>(db_, schema_->rowOfFirstSql(sql));
    }
    lookups_.push_back(std::move(lookup));
    return &lookups_.back();
}

// The file's size in pages, from its header: indexes included, as a scan's cost measure.
qint64 SqliteTableStore::pageCount() const
{
    SqliteStatement& select = lookupStatement(QStringLiteral("PRAGMA page_count"));
    const StatementReset reset(select);
    return select.step() ? select.int64(0) : 0;
}

}  // namespace engine
