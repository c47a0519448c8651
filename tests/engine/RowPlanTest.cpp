/*
 * Tests which plan TableFile picks for a filtered, ordered query, and that the plan does not show
 * in the result. makeTable writes the same rows in key order or shuffled, queryFor turns an Order
 * and an optional filter into a RowQuery, planFor names the plan and selectRowIds runs the query.
 * The first test pins the choice for the primary key; the second compares row ids for each order
 * in kOrders.
 */
#include "engine/FilterExpression.h"
#include "engine/TableFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <random>

// A filter over the whole table is served by walking the order's index or by reading the
// table and sorting what passes, whichever costs less for how the rows are stored; either
// way the rows come in the same order.

using engine::FieldDef;
using engine::FieldType;
using engine::FilterExpression;
using engine::IndexDefList;
using engine::IndexOption;
using engine::TableFile;

namespace {

// Fields are addressed by position further down: kOrders uses 0 to 2 and the price is read with
// at(3), so a new field belongs at the end.
const QList<FieldDef> kFields{
    {"Id", FieldType::Int32, 0, true},
    {"Grp", FieldType::Int16, 0, false},
    {"Name", FieldType::Text, 30, false},
    {"Cena", FieldType::Money, 0, true},
};
const IndexDefList kIndexes{{"", "Id", IndexOption::Primary | IndexOption::Unique},
                            {"grp", "Grp", IndexOption::Descending},
                            {"name", "Name", IndexOption::CaseInsensitive}};

enum class Stored { InKeyOrder, Shuffled };

// 2,000 rows: groups and names of four rows each (names in both letter cases), nulls in
// both, prices 0..1008.
std::unique_ptr<TableFile> makeTable(const QString& path, Stored stored)
{
    std::vector<QVariantList> rows;
    for (int id = 1; id <= 2000; ++id) {
        // Ids 3, 503, 1003 and 1503 share the number 3 but alternate between б and Б, so they tie
        // only when case is ignored. Since 1009 is prime, the first 1009 ids get each price once,
        // out of id order.
        const QVariant name = id % 97 == 0 ? QVariant() : QVariant(QStringLiteral("%1ямб %2").arg(id / 500 % 2 ? "Б" : "б").arg(id % 500));
        rows.push_back({id, id % 89 == 0 ? QVariant() : QVariant(id % 500), name, double(id * 7919 % 1009)});
    }
    if (stored == Stored::Shuffled)
        std::shuffle(rows.begin(), rows.end(), std::mt19937(5));
    TableFile::create(path, kFields, kIndexes, rows, QString(), TableFile::HashCost::Minimal);
    return TableFile::open(path, TableFile::LockMode::Shared);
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
};

// The filter is passed by address, so the expression must outlive the query; nullptr asks for all
// rows.
TableFile::RowQuery queryFor(const Order& order, const FilterExpression* filter)
{
    TableFile::RowQuery query;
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
        TableFile::RowPlan plan;
    };
    using Plan = TableFile::RowPlan;
    // Shuffled rows make a walk in key order jump about the file, which favours the scan. With
    // rows in key order the walk wins when all pass, but "Cena < 10" leaves at most 20 rows to
    // sort, and the scan is expected again.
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
        TableFile::RowQuery query = queryFor(kOrders[0], &filter);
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
        const TableFile::RowQuery filtered = queryFor(order, &filter);
        // Without this the filtered query might walk the index too, and the comparison below would
        // prove nothing about sorting.
        ASSERT_EQ(file->planFor(filtered), TableFile::RowPlan::ScanAndSort);
        // The unfiltered rows come by the walk; those passing, in that order, are the answer.
        std::vector<qint64> expected;
        for (const qint64 id : file->selectRowIds(queryFor(order, nullptr))) {
            if (file->readRow(id).at(3).toDouble() > 500)
                expected.push_back(id);
        }
        // Prices 501 to 1008 pass, 508 of each 1009, so a shorter list means the data or the
        // filter went wrong.
        ASSERT_GT(expected.size(), 500u);
        // The lists must match id by id, so rows with equal or null keys have to come in the
        // walk's order too.
        EXPECT_EQ(file->selectRowIds(filtered), expected);
    }
}

}  // namespace
