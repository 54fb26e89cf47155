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

// Too narrow a terminal: the speed goes first, then the part's percent, then the time
// left; the width counts columns, not bytes ("…" is three bytes and one column).
TEST(ProgressLine, LeavesOutWhatDoesNotFitTheWidth)
{
    Progress whole(200'000'000), part(100'000'000);
    whole.setCompletedUnitCount(100'000'000);
    part.setCompletedUnitCount(25'000'000);
    const std::pair<size_t, std::string> counting[] = {
        {47, "whole  50.0%  part  25.0%  50.0 MB/s  0:02 left"},
        {46, "whole  50.0%  part  25.0%  0:02 left"},
        {35, "whole  50.0%  0:02 left"},
        {22, "whole  50.0%"},
        {8, "whole  5"},
    };
    for (const auto& [columns, line] : counting)
        EXPECT_EQ(ProgressLine::format(whole, &part, std::chrono::seconds(2), false, columns), line)
            << columns;
    whole.setCompletedUnitCount(200'000'000);
    part.setCompletedUnitCount(100'000'000);
    const std::pair<size_t, std::string> saving[] = {
        {42, "whole 100.0%  part 100.0%  saving to disk\u2026"},
        {41, "whole 100.0%  saving to disk\u2026"},
        {28, "whole 100.0%"},
    };
    for (const auto& [columns, line] : saving)
        EXPECT_EQ(ProgressLine::format(whole, &part, std::chrono::seconds(2), true, columns), line)
            << columns;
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
