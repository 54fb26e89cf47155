#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace quorvel::cli {
namespace {

TEST(ProgressLine, ShowsPercentSpeedAndTimeLeft)
{
    Progress whole(200'000'000), part(100'000'000);
    whole.setCompletedUnitCount(100'000'000);
    part.setCompletedUnitCount(25'000'000);
    EXPECT_EQ(ProgressLine::format(whole, &part, std::chrono::seconds(2)),
              "whole  50.0%  part  25.0%  50.0 MB/s  0:02 left");
    EXPECT_EQ(ProgressLine::format(whole, nullptr, std::chrono::seconds(2)),
              "whole  50.0%  50.0 MB/s  0:02 left");
}

// The syncs at the end count nothing: the line says what is going on instead of a time.
TEST(ProgressLine, WhileSavingToDiskShowsThatInsteadOfTheTimeLeft)
{
    Progress whole(200'000'000), part(100'000'000);
    whole.setCompletedUnitCount(200'000'000);
    part.setCompletedUnitCount(100'000'000);
    EXPECT_EQ(ProgressLine::format(whole, &part, std::chrono::seconds(2), true),
              "whole 100.0%  part 100.0%  saving to disk\u2026");
}

TEST(ProgressLine, TotalsOfZeroOrBelowShowNoPercent)
{
    for (int64_t total : {int64_t(0), int64_t(-4294901759)}) {
        Progress whole(total), part(total);
        EXPECT_EQ(ProgressLine::format(whole, &part, std::chrono::seconds(0)),
                  "whole   --%  part   --%");
    }
}

}  // namespace
}  // namespace quorvel::cli
