// A paste that runs out of memory at any of its allocations is all or nothing.

#include "tests/support/FailingAllocator.h"

#include "app/state/AppState.h"
#include "formula/NumberText.h"

#include <gtest/gtest.h>

#include <memory>

namespace ornel {
namespace {

TEST(ClipboardMemory, APasteThatRunsOutOfMemoryChangesNothing) {
    SetDecimalSeparator('.');
    std::unique_ptr<TAppState> state;
    auto setup = [&] {
        state = std::make_unique<TAppState>();
        state->PlotSettings = DefaultPlotSettings();
        state->FinishStartup();
        state->Table().AddValue(2, 1, 5.0);
        state->CurrentPoint = 9;
        state->Modified = false;
    };
    // Grows the points and the series, overwrites a cell and clears another.
    const std::string text = "1\t2\t3\n4\t\t6\n7\t8\t9\n";
    auto paste = [&] {
        TPasteError error;
        ASSERT_TRUE(state->PasteCells(text, true, error));
    };
    setup();
    const TDataSet before = state->Table().SaveToData();
    paste();
    const TDataSet after = state->Table().SaveToData();
    const std::size_t displaysAfter = state->SeriesDisplay.size();
    ASSERT_NE(before, after);

    const int failures = ornel::test::FailEachAllocation(setup, paste, [&] {
        // Whatever failed after the table was replaced (a refit, a redraw) leaves the whole
        // paste made; anything before leaves none of it.
        const TDataSet now = state->Table().SaveToData();
        EXPECT_TRUE(now == before || now == after);
        // A paste left made can be undone; one not made changed nothing, not even the flag.
        EXPECT_EQ(state->CanUndo(), now == after);
        EXPECT_EQ(state->Modified, now == after);
        EXPECT_EQ(state->SeriesDisplay.size(), now == before ? std::size_t{1} : displaysAfter);
        state->ClearAll();
        EXPECT_EQ(state->Table().PointCount, 10);
    });
    EXPECT_GT(failures, 0);
}

} // namespace
} // namespace ornel
