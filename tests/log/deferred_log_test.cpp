// Log lines held back under a lock: nothing reaches the log before the flush, then every line
// does, in order, with its level.
#include "log/deferred_log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

std::size_t logged_with(const std::string& text) {
    std::size_t n = 0;
    for (const LogEntry& e : ActivityLog::instance().snapshot())
        if (e.tag == "DEFER" && e.text.find(text) != std::string::npos) ++n;
    return n;
}

TEST(DeferredLog, HoldsItsLinesUntilTheFlushThenWritesThemInOrderOnce) {
    const std::string run = std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    {
        DeferredLog later;
        later.info("DEFER", run + " first");
        later.error("DEFER", run + " second");
        EXPECT_EQ(logged_with(run), 0u);
        ASSERT_EQ(later.lines().size(), 2u);

        later.flush();
        EXPECT_TRUE(later.lines().empty());
        const auto all = ActivityLog::instance().snapshot();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[all.size() - 2].text, run + " first");
        EXPECT_EQ(all[all.size() - 2].level, 0);
        EXPECT_EQ(all.back().text, run + " second");
        EXPECT_EQ(all.back().level, 2);

        later.info("DEFER", run + " third");
    }
    // What was left is written when it goes, and nothing twice.
    EXPECT_EQ(logged_with(run + " first"), 1u);
    EXPECT_EQ(logged_with(run + " third"), 1u);
    EXPECT_EQ(logged_with(run), 3u);
}

}  // namespace
}  // namespace ostrel
