/*
 * Tests for the recent-files list. Adding puts a name first and caps the list at eight. Reopening
 * a name moves it to the front without a repeat. Removal matches names exactly. Building from a
 * stored list drops repeats and empty names and cuts it to eight.
 */
#include "app/state/RecentFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ornel {
namespace {

using Names = std::vector<std::string>;

// Adds "f1".."fN" in order: fN is the newest.
TRecentFiles Opened(int n) {
    TRecentFiles recent;
    // For n above eight this also tests the cap: Opened(9) keeps f9 down to f2.
    for (int i = 1; i <= n; ++i)
        recent.Add("f" + std::to_string(i));
    return recent;
}

TEST(RecentFiles, NewestFirstAndCappedAtEight) {
    EXPECT_EQ(Opened(3).Items(), (Names{"f3", "f2", "f1"}));
    // The ninth pushes the oldest out.
    EXPECT_EQ(Opened(9).Items(), (Names{"f9", "f8", "f7", "f6", "f5", "f4", "f3", "f2"}));
}

TEST(RecentFiles, ReopeningMovesToTheFrontWithoutARepeat) {
    TRecentFiles recent = Opened(8);
    recent.Add("f1"); // the oldest comes back: nothing drops off
    EXPECT_EQ(recent.Items(), (Names{"f1", "f8", "f7", "f6", "f5", "f4", "f3", "f2"}));
    // Re-adding the name already at the front leaves eight entries, the same order.
    recent.Add("f1");
    EXPECT_EQ(recent.Items().size(), 8u);
    EXPECT_EQ(recent.Items().front(), "f1");
    // An empty name is ignored, so the front stays f1.
    recent.Add("");
    EXPECT_EQ(recent.Items().front(), "f1");
}

TEST(RecentFiles, RemoveTakesOutOnlyThatFile) {
    TRecentFiles recent = Opened(3);
    // Remove reports whether the name was there; a second removal of f2 gives false.
    EXPECT_TRUE(recent.Remove("f2"));
    EXPECT_EQ(recent.Items(), (Names{"f3", "f1"}));
    EXPECT_FALSE(recent.Remove("f2"));
    EXPECT_FALSE(recent.Remove("F1")); // names are compared as given
    EXPECT_TRUE(recent.Remove("f3"));
    EXPECT_TRUE(recent.Remove("f1"));
    EXPECT_TRUE(recent.Empty());
}

// A stored list reads newest first, so a repeat keeps its first entry and the cut drops the tail.
TEST(RecentFiles, AStoredListIsCleanedOnLoading) {
    const struct {
        const char* name;
        Names stored;
        Names loaded;
    } cases[] = {
        {"as stored", {"a", "b"}, {"a", "b"}},
        {"repeat keeps the newer place", {"a", "b", "a", "c"}, {"a", "b", "c"}},
        {"empty names dropped", {"", "a", "", "b"}, {"a", "b"}},
        {"cut to eight, the oldest go",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TRecentFiles(c.stored).Items(), c.loaded);
    }
}

} // namespace
} // namespace ornel
