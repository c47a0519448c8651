#include "EditorFixture.h"

#include "controls/DBGrid.h"
#include "editor/Unit7.h"
#include "engine/ServerRoundTrips.h"
#include "engine/dataset/TableStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>

// The editor's first showing on a server, counted in round trips (a folder makes none, and a
// server's latency changes nothing in a count): what it shows is read while it opens, and its
// grid reads the rows it paints in blocks, never one round trip a row.

namespace {

std::uint64_t callsDuring(const std::function<void()>& action)
{
    const engine::ServerRoundTrips before = engine::serverRoundTrips();
    action();
    return (engine::serverRoundTrips() - before).calls;
}

int rowsShown(const controls::DBGrid& grid)
{
    const int first = grid.rowAt(0);
    const int last = grid.rowAt(grid.viewport()->height() - 1);
    return first < 0 ? 0 : (last < 0 ? grid.model()->rowCount() - 1 : last) - first + 1;
}

}  // namespace

using EditorShowing = EditorFixture;

TEST_F(EditorShowing, ReadsNothingOnceShownAndPaintsItsGridInBlocks)
{
    if (aliasIsFolder())
        GTEST_SKIP() << "counts round trips to a server";
    {
        const auto categories = aliasStore()->open(QStringLiteral("kategorii.db"), engine::TableStore::LockMode::Shared);
        for (int id = 100; id < 180; ++id)
            categories->insertRow({id, QStringLiteral("Категория %1").arg(id)});
    }
    openEditor([&] {
        QCoreApplication::processEvents();  // shown and painted
        const std::uint64_t later = callsDuring([] {
            QElapsedTimer spin;
            spin.start();
            while (spin.elapsed() < 200)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        });
        EXPECT_EQ(later, 0u) << "the editor read rows after it was shown";

        // The same grid painted afresh in a new user action with few rows shown, then many.
        controls::DBGrid& grid = *Form7->DBGrid2;
        grid.verticalHeader()->setMinimumSectionSize(1);
        const auto paintedWithRowsOf = [&](int height, int& rows) {
            grid.verticalHeader()->setDefaultSectionSize(height);
            QCoreApplication::processEvents();  // laid out, and a new user action
            rows = rowsShown(grid);
            return callsDuring([&] { grid.viewport()->repaint(); });
        };
        int fewRows = 0, manyRows = 0;
        const std::uint64_t few = paintedWithRowsOf(40, fewRows);
        const std::uint64_t many = paintedWithRowsOf(4, manyRows);
        ASSERT_GE(manyRows, fewRows + 40) << "the grid shows too few rows to tell";
        EXPECT_LE(many, few + 3) << fewRows << " rows cost " << few << " round trips, " << manyRows << " rows "
                                 << many;
    });
}
