#include "engine/dataset/FilterExpression.h"
#include "engine/storage/sqlite/SqliteTableStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <optional>
#include <random>

// A filter over the whole table is served by walking the order's index or by reading the
// table and sorting what passes, whichever costs less for how the rows are stored; either
// way the rows come in the same order. A search for the first row with a value the order's
// index cannot go to walks it for a while, then reads the table and sorts the matches;
// either way it finds the row the walk would reach first.

using engine::FieldDef;
using engine::FieldType;
using engine::FilterExpression;
using engine::IndexDefList;
using engine::IndexOption;
using engine::SqliteTableStore;

namespace {

const QList<FieldDef> kFields{
    {"Id", FieldType::Int32, 0, true},
    {"Grp", FieldType::Int16, 0, false},
    {"Name", FieldType::Text, 30, false},
    {"Cena", FieldType::Money, 0, true},
};
const IndexDefList kIndexes{{"", "Id", IndexOption::Primary | IndexOption::Unique},
                            {"grp", "Grp", IndexOption::Descending},
                            {"name", "Name", IndexOption::CaseInsensitive},
                            {"grpname", "Grp;Name", {}}};
constexpr int kId = 0, kGrp = 1, kName = 2, kCena = 3;

enum class Stored { InKeyOrder, Shuffled };

// 2,000 rows: groups of a hundred rows, names of four rows each (in both letter cases),
// nulls in both, prices 0..1008 (each twice but a few).
std::unique_ptr<SqliteTableStore> makeTable(const QString& path, Stored stored)
{
    std::vector<QVariantList> rows;
    for (int id = 1; id <= 2000; ++id) {
        const QVariant name = id % 97 == 0 ? QVariant() : QVariant(QStringLiteral("%1ямб %2").arg(id / 500 % 2 ? "Б" : "б").arg(id % 500));
        rows.push_back({id, id % 89 == 0 ? QVariant() : QVariant(id % 20), name, double(id * 7919 % 1009)});
    }
    if (stored == Stored::Shuffled)
        std::shuffle(rows.begin(), rows.end(), std::mt19937(5));
    SqliteTableStore::create(path, kFields, kIndexes, rows, QString(), SqliteTableStore::HashCost::Minimal);
    return SqliteTableStore::open(path, SqliteTableStore::LockMode::Shared);
}

struct Order {
    const char* what;
    std::vector<int> fields;
    bool descending, caseInsensitive;
};
const std::vector<Order> kOrders = {
    {"primary key", {0}, false, false},
    {"descending index with ties and nulls", {1}, true, false},
    {"case-insensitive text index with nulls", {2}, false, true},
    {"two fields, ties on the first", {1, 2}, false, false},
};

SqliteTableStore::RowQuery queryFor(const Order& order, const FilterExpression* filter)
{
    SqliteTableStore::RowQuery query;
    query.orderFields = order.fields;
    query.descending = order.descending;
    query.caseInsensitive = order.caseInsensitive;
    query.filter = filter;
    return query;
}

TEST(RowPlan, TheCheaperPlanIsChosenForHowTheRowsAreStored)
{
    struct Case {
        const char* what;
        Stored stored;
        QString filter;
        bool withRange;
        SqliteTableStore::RowPlan plan;
    };
    using Plan = SqliteTableStore::RowPlan;
    const std::vector<Case> cases = {
        {"rows out of key order, half pass", Stored::Shuffled, "Cena > 500", false, Plan::ScanAndSort},
        {"rows out of key order, all pass", Stored::Shuffled, "Cena >= 0", false, Plan::ScanAndSort},
        {"rows in key order, all pass", Stored::InKeyOrder, "Cena >= 0", false, Plan::WalkIndex},
        {"rows in key order, few pass", Stored::InKeyOrder, "Cena < 10", false, Plan::ScanAndSort},
        {"no filter", Stored::Shuffled, "", false, Plan::WalkIndex},
        {"a range narrows the walk", Stored::Shuffled, "Cena > 500", true, Plan::WalkIndex},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = makeTable(QDir(dir.path()).filePath(QStringLiteral("t.db")), c.stored);
        const FilterExpression filter = FilterExpression::parse(c.filter);
        SqliteTableStore::RowQuery query = queryFor(kOrders[0], &filter);
        if (c.withRange)
            query.range = {{0, 5, false}};
        EXPECT_EQ(file->planFor(query), c.plan);
    }
}

TEST(RowPlan, SortingAfterAScanGivesTheOrderOfTheIndexWalk)
{
    QTemporaryDir dir;
    const auto file = makeTable(QDir(dir.path()).filePath(QStringLiteral("t.db")), Stored::Shuffled);
    const FilterExpression filter = FilterExpression::parse(QStringLiteral("Cena > 500"));
    for (const Order& order : kOrders) {
        SCOPED_TRACE(order.what);
        const SqliteTableStore::RowQuery filtered = queryFor(order, &filter);
        ASSERT_EQ(file->planFor(filtered), SqliteTableStore::RowPlan::ScanAndSort);
        // The unfiltered rows come by the walk; those passing, in that order, are the answer.
        std::vector<qint64> expected;
        for (const qint64 id : file->selectRowIds(queryFor(order, nullptr))) {
            if (file->readRow(id).at(3).toDouble() > 500)
                expected.push_back(id);
        }
        ASSERT_GT(expected.size(), 500u);
        EXPECT_EQ(file->selectRowIds(filtered), expected);
    }
}

// The first visible row holding `value` in `field`, as the walk of the unfiltered rows
// meets them and the filter "Cena > 500" (when on) and a plain comparison judge them.
std::optional<qint64> firstByWalk(const std::vector<std::pair<qint64, QVariantList>>& visible, int field,
                                  const QVariant& value)
{
    for (const auto& [id, row] : visible) {
        if (value.isNull() ? row[field].isNull() : (!row[field].isNull() && row[field] == value))
            return id;
    }
    return std::nullopt;
}

TEST(RowPlan, ASearchFindsTheFirstMatchTheIndexWalkReaches)
{
    struct Case {
        const char* what;
        int order;
        bool rangeOnGroup7;
        bool filtered;
        int field;
        bool seeks;  // the order's index goes straight to the matches
    };
    const std::vector<Case> cases = {
        {"price, primary key", 0, false, false, kCena, false},
        {"price, primary key, filter", 0, false, true, kCena, false},
        {"price, descending index with ties", 1, false, false, kCena, false},
        {"price, descending index, range and filter", 1, true, true, kCena, false},
        {"group, its own descending index (nulls last)", 1, false, false, kGrp, true},
        {"name with its case, case-insensitive index", 2, false, false, kName, false},
        {"group (nulls), case-insensitive name index, filter", 2, false, true, kGrp, false},
        {"price, two fields, range", 3, true, false, kCena, false},
        {"name, two fields, range fixing the first, filter", 3, true, true, kName, true},
    };
    const QVariant noRowHolds[] = {QVariant(), QVariant(30000), QVariant(QStringLiteral("нет такого")), QVariant(5000.0)};
    QTemporaryDir dir;
    const auto file = makeTable(QDir(dir.path()).filePath(QStringLiteral("t.db")), Stored::Shuffled);
    const FilterExpression filter = FilterExpression::parse(QStringLiteral("Cena > 500"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SqliteTableStore::RowQuery unfiltered = queryFor(kOrders[size_t(c.order)], nullptr);
        if (c.rangeOnGroup7)
            unfiltered.range = {{kGrp, 7, false}};
        std::vector<std::pair<qint64, QVariantList>> visible;
        for (const qint64 id : file->selectRowIds(unfiltered)) {
            QVariantList row = file->readRow(id);
            if (!c.filtered || row[kCena].toDouble() > 500)
                visible.emplace_back(id, std::move(row));
        }
        ASSERT_GT(visible.size(), 20u);
        // The value whose first match lies furthest down, of those more than one row holds
        // when there are such (the order of the matches then decides which is first).
        std::map<QString, std::pair<size_t, int>> matches;  // first position, count
        for (size_t i = 0; i < visible.size(); ++i) {
            const QVariant& value = visible[i].second[c.field];
            if (!value.isNull())
                ++matches.try_emplace(value.toString(), i, 0).first->second.second;
        }
        size_t latest = 0, latestRepeated = 0;
        for (const auto& [value, firstAndCount] : matches) {
            latest = std::max(latest, firstAndCount.first);
            if (firstAndCount.second > 1)
                latestRepeated = std::max(latestRepeated, firstAndCount.first);
        }
        if (latestRepeated > 0)
            latest = latestRepeated;
        SqliteTableStore::RowQuery query = unfiltered;
        if (c.filtered)
            query.filter = &filter;
        const struct {
            const char* what;
            QVariant value;
        } searches[] = {{"the first row's value", visible.front().second[c.field]},
                        {"the latest first match", visible[latest].second[c.field]},
                        {"a value no row holds", noRowHolds[c.field]},
                        {"null", QVariant()}};
        for (const auto& search : searches) {
            SCOPED_TRACE(search.what);
            const quint64 scansBefore = SqliteTableStore::firstRowScansMade();
            EXPECT_EQ(file->selectFirst(query, {{c.field, search.value, false}}),
                      firstByWalk(visible, c.field, search.value));
            const quint64 scans = SqliteTableStore::firstRowScansMade() - scansBefore;
            if (c.seeks || search.value == visible.front().second[c.field]) {
                EXPECT_EQ(scans, 0u) << "the walk meets it at once";
            } else if (search.value == visible[latest].second[c.field] && latest >= 200) {
                EXPECT_EQ(scans, 1u) << "hundreds of rows down: the scan finds it";
            }
        }
    }
}

}  // namespace
