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

// Also the part each job is at while it copies, numbered as the file's parts are, from 1,
// whatever order the job goes in.
TEST(JobMoments, EveryJobTellsItsPartsThenThatItSavesThenThatItEnds)
{
    struct Case {
        const char* name;
        Job split;
        std::optional<Job> join;  // run on the folder the split made, when given
        std::vector<std::string> parts;
        // The part the job said it was at, "k/n", at each chunk it copied.
        std::vector<std::string> at;
    };
    const Case cases[] = {
        {"split a copy",
         jobs::splitACopy,
         std::nullopt,
         {"part 00 4096", "part 01 4096", "part 02 5"},
         {"1/3", "2/3", "3/3"}},
        {"split in place",
         jobs::splitInPlace,
         std::nullopt,
         {"part 02 5", "part 01 4096"},
         {"3/3", "2/3"}},
        {"join a copy",
         jobs::splitACopy,
         jobs::joinACopy,
         {"part 00 4096", "part 01 4096", "part 02 5"},
         {"1/3", "2/3", "3/3"}},
        {"join in place",
         jobs::splitACopy,
         jobs::joinInPlace,
         {"part 01 4096", "part 02 5"},
         {"2/3", "3/3"}},
    };
    for (const Case& c : cases) {
        JobFixture fixture(S, kChunk, 2 * S + 5);
        std::vector<std::string> at;
        const auto watch = [&fixture, &at](const RecordingHost* watched) {
            fixture.fileSystem.beforeCopy = [&at, watched](const File&, uint64_t) {
                const std::string part = std::to_string(watched->currentPartNumber()) + "/" +
                                         std::to_string(watched->currentPartCount());
                if (at.empty() || at.back() != part)
                    at.push_back(part);
            };
        };
        if (!c.join)
            watch(fixture.host.get());
        runJob(c.split, fixture.path, fixture.host);
        std::shared_ptr<RecordingHost> host = fixture.host;
        if (c.join) {
            ::unlink(fixture.path.c_str());
            host = std::make_shared<RecordingHost>(fixture.queue, S, kChunk, &fixture.fileSystem);
            watch(host.get());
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
        EXPECT_EQ(at, c.at) << c.name;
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
