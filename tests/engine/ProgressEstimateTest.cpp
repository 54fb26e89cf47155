/*
 * Runs estimateProgress over a table of byte counts and elapsed times, and compares the speed and
 * the whole seconds left, either of which may be absent.
 */
#include "engine/ProgressEstimate.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ProgressEstimate, SpeedAndTimeLeftOnlyOnceThereIsSomethingToGoBy)
{
    struct Case {
        int64_t done, total;
        double seconds;
        std::optional<double> speed;
        std::optional<int64_t> left;
    };
    // In the first row 100,000,000 bytes in 2 s make 50e6 a second, so the other 100,000,000 take
    // 2 s. With nothing done or no time passed there is no speed; with nothing left or a negative
    // total there is a speed but no time left.
    const Case cases[] = {
        {100'000'000, 200'000'000, 2.0, 50e6, 2},
        {100'000'000, 250'000'000, 2.0, 50e6, 3},  // 3.0 s: whole seconds
        {100'000'000, 260'000'000, 2.0, 50e6, 3},  // 3.2 s rounded down
        {200'000'000, 200'000'000, 2.0, 100e6, std::nullopt},
        {0, 200'000'000, 2.0, std::nullopt, std::nullopt},
        {100, 200, 0.0, std::nullopt, std::nullopt},
        {100, -4294901759, 1.0, 100.0, std::nullopt},
    };
    for (const Case& c : cases) {
        const ProgressEstimate estimate = estimateProgress(
            c.done, c.total, std::chrono::duration<double>(c.seconds));
        EXPECT_EQ(estimate.bytesPerSecond, c.speed) << c.done << " of " << c.total;
        EXPECT_EQ(estimate.secondsLeft, c.left) << c.done << " of " << c.total;
    }
}

}  // namespace
}  // namespace quorvel
