#include "engine/dataset/RowCache.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

using engine::RowCache;

namespace {

// Rows read in one user action are forgotten when control returns to the event loop. An
// application object that ends before its loop ran (a test's, or a tool's) leaves the count
// pending; the next application, often made at the same address, must still count.
TEST(RowCache, RowsAreForgottenWhenTheUserActionEndsUnderEveryApplicationInTurn)
{
    int argc = 1;
    char name[] = "engine_tests";
    char* argv[] = {name, nullptr};
    for (int round = 0; round < 3; ++round) {
        const auto application = std::make_unique<QCoreApplication>(argc, argv);
        RowCache cache;
        cache.put(1, {QVariant(1)});
        ASSERT_NE(cache.find(1), nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(cache.find(1), nullptr) << "application " << round;
        cache.put(2, {QVariant(2)});  // the next count is pending when the application ends
    }
}

}  // namespace
