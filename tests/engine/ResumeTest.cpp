// A split in place that stopped anywhere is finished by resume, and the parts are those a
// split that never stopped would have made.
#include "engine/JoinInPlace.h"
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "engine/SplitInPlace.h"
#include "support/JobFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = 4096;
constexpr int64_t kChunk = 1024;

// The parts a whole split makes of `original`: full parts, then the rest.
void expectTheParts(const std::string& folder, const std::string& original)
{
    const uint64_t count = original.size() / S + 1;
    EXPECT_EQ(listFolder(folder).size(), count);
    for (uint64_t index = 0; index < count; ++index)
        EXPECT_EQ(readFile(partPath(folder, static_cast<int64_t>(index))),
                  original.substr(index * S, index + 1 < count ? S : std::string::npos))
            << "part " << index;
}

TEST(Resume, FinishesASplitInPlaceStoppedAtAnyStep)
{
    struct Stop {
        const char* operation;
        int count;  // calls of it before the one that fails
    };
    // Every chunk of the 3 S + 5 byte split, every part's sync and every cut.
    std::vector<Stop> stops;
    for (int call = 1; call <= 9; ++call)
        stops.push_back({"copyRange", call});
    for (int call = 1; call <= 6; ++call)
        stops.push_back({"sync", call});
    for (int call = 1; call <= 3; ++call)
        stops.push_back({"truncate", call});
    for (const Stop& stop : stops) {
        SCOPED_TRACE(std::string(stop.operation) + " " + std::to_string(stop.count));
        JobFixture run(S, kChunk, 3 * S + 5);
        run.fileSystem.failCall(stop.operation, stop.count, EIO);
        runJob(&runSplitInPlace, run.path, run.host);
        ASSERT_FALSE(run.host->completed);

        JobFixture again(S, kChunk, 0);
        runResumeSplit(run.folder, again.host);
        again.host->runPosted();
        ASSERT_TRUE(again.host->completed) << ::testing::PrintToString(again.host->posted);
        expectTheParts(run.folder, run.original);
    }
}

TEST(Resume, FinishesACancelledSplitAndAStoppedJoinInPlace)
{
    JobFixture run(S, kChunk, 4 * S + 9);
    run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
        if (offset == 2 * S + kChunk)
            run.host->cancellation().cancel();
    };
    runJob(&runSplitInPlace, run.path, run.host);
    ASSERT_FALSE(run.host->completed);

    // A join in place put back part 02 and stopped within part 03.
    JobFixture join(S, kChunk, 0);
    join.fileSystem.failCall("copyRange", 3, EIO);
    runJoinInPlace(run.folder, join.host);
    join.host->runPosted();

    JobFixture again(S, kChunk, 0);
    runResumeSplit(run.folder, again.host);
    again.host->runPosted();
    ASSERT_TRUE(again.host->completed) << ::testing::PrintToString(again.host->posted);
    expectTheParts(run.folder, run.original);
}

TEST(Resume, ACompleteFolderIsLeftAsItIsAndAForeignOneRefused)
{
    JobFixture run(S, kChunk, 2 * S + 5);
    runJob(&runSplitInPlace, run.path, run.host);
    ASSERT_TRUE(run.host->completed);
    JobFixture again(S, kChunk, 0);
    runResumeSplit(run.folder, again.host);
    again.host->runPosted();
    EXPECT_TRUE(again.host->completed);
    const auto lines = again.host->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), messages::kNothingToResume), lines.end());
    expectTheParts(run.folder, run.original);

    writeFile(run.folder + "/notes.txt", "mine");
    JobFixture foreign(S, kChunk, 0);
    runResumeSplit(run.folder, foreign.host);
    foreign.host->runPosted();
    EXPECT_FALSE(foreign.host->completed);
    EXPECT_NE(foreign.host->statusText.find("not a split folder"), std::string::npos)
        << foreign.host->statusText;
    EXPECT_EQ(readFile(run.folder + "/notes.txt"), "mine");
}

// "00" with another name, made after the split stopped: the cuts would shorten that name
// too, so resume refuses as a split in place does, before it removes or cuts anything.
TEST(Resume, RefusesWhenPart00HasOtherNames)
{
    JobFixture run(S, kChunk, 3 * S + 5);
    run.fileSystem.failCall("copyRange", 6, EIO);
    runJob(&runSplitInPlace, run.path, run.host);
    ASSERT_FALSE(run.host->completed);
    const std::string other = run.dir / "another name";
    ASSERT_EQ(::link((run.folder + "/00").c_str(), other.c_str()), 0);
    const auto before = listFolder(run.folder);
    const std::string bytesOf00 = readFile(other);

    JobFixture again(S, kChunk, 0);
    runResumeSplit(run.folder, again.host);
    again.host->runPosted();
    EXPECT_FALSE(again.host->completed);
    EXPECT_NE(again.host->statusText.find("'00' has other names"), std::string::npos)
        << again.host->statusText;
    EXPECT_TRUE(readFile(other) == bytesOf00);
    EXPECT_EQ(listFolder(run.folder), before);
}

}  // namespace
}  // namespace quorvel
