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

TEST(ProgressEstimate, PartInProgressFollowsEachJobsOrder)
{
    // Parts of 10 bytes; a file of 35 bytes makes parts 00..03, the last of 5 bytes.
    struct Case {
        PartOrder order;
        uint64_t size;
        int64_t done;
        int64_t number;
        int64_t count;
    };
    const Case cases[] = {
        {PartOrder::firstToLast, 35, 0, 1, 4},
        {PartOrder::firstToLast, 35, 9, 1, 4},
        {PartOrder::firstToLast, 35, 10, 2, 4},
        {PartOrder::firstToLast, 35, 34, 4, 4},
        {PartOrder::firstToLast, 35, 35, 4, 4},
        {PartOrder::firstToLast, 30, 30, 4, 4},  // a last part of no bytes
        // In place: part 4 (5 bytes) first, then 3 and 2; part 1 is never written.
        {PartOrder::lastToFirst, 35, 0, 4, 4},
        {PartOrder::lastToFirst, 35, 4, 4, 4},
        {PartOrder::lastToFirst, 35, 5, 3, 4},
        {PartOrder::lastToFirst, 35, 15, 2, 4},
        {PartOrder::lastToFirst, 35, 25, 2, 4},
        {PartOrder::lastToFirst, 30, 0, 3, 4},  // the empty last part is over at once
        {PartOrder::lastToFirst, 10, 0, 2, 2},
        {PartOrder::lastToFirst, 5, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const PartPosition position = partInProgress(c.order, c.size, 10, c.done);
        EXPECT_EQ(position.number, c.number) << c.size << " bytes, " << c.done << " done";
        EXPECT_EQ(position.count, c.count) << c.size << " bytes, " << c.done << " done";
    }
}

}  // namespace
}  // namespace quorvel
