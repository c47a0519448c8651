/*
 * Checks when ResultTable reports an operation as too slow, using made-up timings of an engine and
 * of raw access at several table sizes. The parameterised test covers growth for one operation at
 * a time; the two plain tests cover the overTarget count and a table built without
 * serverOperations().
 */
#include "ResultTable.h"

#include <gtest/gtest.h>

namespace bench {
namespace {

struct Measured {
    int rows;
    double engine, raw;  // seconds
};

// The cells must not be empty and must run from the smallest size to the largest, since the test
// takes the first and last as those sizes. The operation also becomes the test's name, so it must
// be unique in the list and hold only letters, digits or underscores.
struct GrowthCase {
    const char* what;
    std::string operation;
    std::vector<Measured> cells;
    bool flaggedAtLargest;
};

class GrowthCheck : public testing::TestWithParam<GrowthCase> {};

TEST_P(GrowthCheck, FlagsOnlyCostThatGrowsWithTheTable)
{
    const GrowthCase& c = GetParam();
    ResultTable table(serverOperations());
    for (const Measured& m : c.cells)
        table.addValue(c.operation, m.rows, m.engine, m.raw);
    EXPECT_EQ(table.grewTooMuch(c.operation, c.cells.back().rows), c.flaggedAtLargest) << c.what;
    EXPECT_FALSE(table.grewTooMuch(c.operation, c.cells.front().rows)) << "the smallest size has nothing to grow from";
}

// In the "next" case the engine grows 40 times while raw grows about 1.1 times; in "delete" it is
// 3 against 2.8. The "locate" case grows 1.7 times from the smallest size but only about 1.3 times
// from the middle one.
INSTANTIATE_TEST_SUITE_P(
    ServerOperations, GrowthCheck,
    testing::Values(
        GrowthCase{"a lookup that costs about the same", "findkey", {{10000, 100e-6, 90e-6}, {1000000, 120e-6, 95e-6}},
                   false},
        GrowthCase{"a round trip per row: the engine grows, raw does not",
                   "next",
                   {{10000, 10e-6, 8e-6}, {1000000, 400e-6, 9e-6}},
                   true},
        GrowthCase{"both sides grow alike (a deeper index)", "delete", {{10000, 1e-3, 1e-3}, {1000000, 3e-3, 2.8e-3}},
                   false},
        GrowthCase{"growth against the smallest size, not the size before",
                   "locate",
                   {{10000, 100e-6, 100e-6}, {100000, 130e-6, 100e-6}, {1000000, 170e-6, 100e-6}},
                   true},
        GrowthCase{"the opening may grow with the rows", "open", {{10000, 1e-3, 1e-3}, {1000000, 100e-3, 80e-3}},
                   false},
        GrowthCase{"a scan may grow with the rows", "filter", {{10000, 1e-3, 1e-3}, {1000000, 100e-3, 90e-3}},
                   false}),
    [](const testing::TestParamInfo<GrowthCase>& info) { return info.param.operation; });

TEST(ResultTable, CountsRatiosOverTargetAndGrowthAtTheLargestSize)
{
    ResultTable table(serverOperations());
    table.addValue("findkey", 10000, 100e-6, 100e-6);
    table.addValue("findkey", 1000000, 400e-6, 110e-6);  // 3.6× raw, and grown 4×
    table.addValue("open", 10000, 5e-3, 1e-3);           // 5× raw, but below a million: the trend only
    table.addValue("open", 1000000, 140e-3, 100e-3);     // within 1.5×
    // Both counts come from "findkey" at a million rows: one for its ratio to raw, one for its
    // growth.
    EXPECT_EQ(table.overTarget(), 2);
}

TEST(ResultTable, FolderOperationsAreNotCheckedForGrowth)
{
    // The engine's growth here exceeds the 1.7 times that flags "locate" above, with raw flat in
    // both, yet the default-built table must not flag it.
    ResultTable table;
    table.addValue("next", 10000, 1e-6, 1e-6);
    table.addValue("next", 1000000, 1.9e-6, 1e-6);  // within 2× raw, grown 1.9×
    EXPECT_FALSE(table.grewTooMuch("next", 1000000));
    EXPECT_EQ(table.overTarget(), 0);
}

}  // namespace
}  // namespace bench
