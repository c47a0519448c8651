#include "engine/RowOrder.h"

#include <gtest/gtest.h>

using engine::RowOrder;

namespace {

// After erasing, every remaining row id is found at its new position and erased ones not
// at all, whether or not the reverse lookup was built before the erase.
TEST(RowOrder, TheReverseLookupFollowsErasedRows)
{
    struct Case {
        const char* what;
        std::vector<int> erased;  // positions, erased in turn
    };
    const std::vector<Case> cases = {
        {"first", {0}}, {"middle", {2}}, {"last", {5}}, {"several", {4, 0, 2}}, {"all", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (const bool lookupFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (lookupFirst ? ", lookup built" : ", lookup not built"));
            std::vector<qint64> ids = {40, 7, 93, 12, 58, 3};  // row ids in visible order, not sorted
            RowOrder rows;
            rows.assign(ids);
            if (lookupFirst) {
                ASSERT_EQ(rows.positionOf(93), 2);
            }
            std::vector<qint64> gone;
            for (const int position : c.erased) {
                gone.push_back(ids[size_t(position)]);
                ids.erase(ids.begin() + position);
                rows.erase(position);
            }
            ASSERT_EQ(rows.size(), int(ids.size()));
            for (size_t i = 0; i < ids.size(); ++i) {
                EXPECT_EQ(rows.at(int(i)), ids[i]);
                EXPECT_EQ(rows.positionOf(ids[i]), int(i));
            }
            for (const qint64 id : gone)
                EXPECT_EQ(rows.positionOf(id), std::nullopt);
        }
    }
}

}  // namespace
