// The moments a job tells its host besides the status operations: each part as it is
// done, when only the syncs are left, and that it is about to post how it ended.
#include "support/JobFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = 4096;
constexpr int64_t kChunk = 1024;

// The parts in the order told; a split in place tells a part from the thread of its
// barrier, so that one may come after "saving".
std::vector<std::string> partsOf(const std::vector<std::string>& moments)
{
    std::vector<std::string> parts;
    for (const std::string& moment : moments) {
        if (moment.rfind("part ", 0) == 0)
            parts.push_back(moment);
    }
    return parts;
}

TEST(JobMoments, EveryJobTellsItsPartsThenThatItSavesThenThatItEnds)
{
    struct Case {
        const char* name;
        Job split;
        std::optional<Job> join;  // run on the folder the split made, when given
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"split a copy",
         jobs::splitACopy,
         std::nullopt,
         {"part 00 4096", "part 01 4096", "part 02 5"}},
        {"split in place", jobs::splitInPlace, std::nullopt, {"part 02 5", "part 01 4096"}},
        {"join a copy",
         jobs::splitACopy,
         jobs::joinACopy,
         {"part 00 4096", "part 01 4096", "part 02 5"}},
        {"join in place", jobs::splitACopy, jobs::joinInPlace, {"part 01 4096", "part 02 5"}},
    };
    for (const Case& c : cases) {
        JobFixture fixture(S, kChunk, 2 * S + 5);
        runJob(c.split, fixture.path, fixture.host);
        std::shared_ptr<RecordingHost> host = fixture.host;
        if (c.join) {
            ::unlink(fixture.path.c_str());
            host = std::make_shared<RecordingHost>(fixture.queue, S, kChunk, &fixture.fileSystem);
            (*c.join)(fixture.folder, host);
            host->runPosted();
            EXPECT_EQ(readFile(fixture.path), fixture.original) << c.name;
        } else {
            EXPECT_TRUE(host->completed) << c.name;
        }
        const std::vector<std::string> moments = host->moments();
        ASSERT_FALSE(moments.empty()) << c.name;
        EXPECT_EQ(moments.back(), "ending") << c.name;
        EXPECT_EQ(partsOf(moments), c.parts) << c.name;
        const Progress& whole = host->nspProgressValue();
        const std::string saving = "saving " + std::to_string(whole.totalUnitCount()) + "/" +
                                   std::to_string(whole.totalUnitCount());
        EXPECT_NE(std::find(moments.begin(), moments.end(), saving), moments.end())
            << c.name << ": " << ::testing::PrintToString(moments);
        for (const std::string& moment : moments) {
            if (moment.rfind("saving ", 0) == 0) {
                EXPECT_EQ(moment, saving) << c.name << ": saving before every byte was written";
            }
        }
    }
}

// The part each job is at, as it tells it while it copies: numbered as the file's parts
// are, from 1, whatever order the job goes in.
TEST(JobMoments, EveryJobTellsThePartItIsAt)
{
    struct Case {
        const char* name;
        Job split;
        std::optional<Job> join;  // run on the folder the split made, when given
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"split a copy", jobs::splitACopy, std::nullopt, {"1/3", "2/3", "3/3"}},
        {"split in place", jobs::splitInPlace, std::nullopt, {"3/3", "2/3"}},
        {"join a copy", jobs::splitACopy, jobs::joinACopy, {"1/3", "2/3", "3/3"}},
        {"join in place", jobs::splitACopy, jobs::joinInPlace, {"2/3", "3/3"}},
    };
    for (const Case& c : cases) {
        JobFixture fixture(S, kChunk, 2 * S + 5);
        std::shared_ptr<RecordingHost> host = fixture.host;
        if (c.join) {
            runJob(c.split, fixture.path, fixture.host);
            ::unlink(fixture.path.c_str());
            host = std::make_shared<RecordingHost>(fixture.queue, S, kChunk, &fixture.fileSystem);
        }
        std::vector<std::string> seen;
        fixture.fileSystem.beforeCopy = [&seen, host = host.get()](const File&, uint64_t) {
            const std::string part = std::to_string(host->currentPartNumber()) + "/" +
                                     std::to_string(host->currentPartCount());
            if (seen.empty() || seen.back() != part)
                seen.push_back(part);
        };
        if (c.join) {
            (*c.join)(fixture.folder, host);
            host->runPosted();
        } else {
            runJob(c.split, fixture.path, host);
        }
        EXPECT_EQ(seen, c.seen) << c.name;
    }
}

// A job refused before it writes anything has nothing to save.
TEST(JobMoments, ARefusedJobOnlyEnds)
{
    for (Job job : {jobs::splitACopy, jobs::splitInPlace}) {
        JobFixture fixture(S, kChunk, S - 1);
        runJob(job, fixture.path, fixture.host);
        EXPECT_EQ(fixture.host->moments(), std::vector<std::string>{"ending"});
    }
}

}  // namespace
}  // namespace quorvel
