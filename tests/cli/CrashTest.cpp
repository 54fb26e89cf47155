// Kills a split in place at random moments and checks that the file can always be put
// back together: either it is still at its path, unchanged, or "00" followed by the parts
// that start at or after "00"'s length is the whole file.
#include "engine/OutputLayout.h"
#include "engine/SplitConstants.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/wait.h>
#include <thread>

namespace quorvel {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

// The pieces a user would join after an interrupted split, or the file itself.
std::vector<std::string> recoverable(const std::string& path, const std::string& folder,
                                     uint64_t partSize)
{
    if (exists(path))
        return {path};
    const std::string moved = folder + "/00";
    if (!exists(moved))
        return {};
    std::vector<std::string> pieces = {moved};
    const uint64_t length = fileSize(moved);
    for (uint64_t index = (length + partSize - 1) / partSize; exists(partPath(folder, index));
         ++index)
        pieces.push_back(partPath(folder, index));
    return pieces;
}

// Runs the command once to learn how long it takes, then kills fresh runs at random
// moments spread over that time. Answers how many kills left a recoverable file.
int killAtRandomMoments(const std::vector<std::string>& command, const std::string& path,
                        const std::function<void()>& makeInput, const std::string& reference,
                        uint64_t partSize, int kills)
{
    const std::string folder = outputFolderPath(path);
    makeInput();
    const auto start = Clock::now();
    EXPECT_EQ(runProgram(command).exitStatus, 0);
    const auto duration = Clock::now() - start;
    EXPECT_TRUE(sameContent(recoverable(path, folder, partSize), reference));

    std::mt19937_64 random(20261221);
    std::uniform_int_distribution<int64_t> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    int survived = 0;
    for (int kill = 0; kill < kills; ++kill) {
        std::filesystem::remove_all(folder);
        makeInput();
        const pid_t child = startProgram(command);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const auto pieces = recoverable(path, folder, partSize);
        if (sameContent(pieces, reference))
            ++survived;
        else
            ADD_FAILURE() << "kill " << kill << " left " << ::testing::PrintToString(pieces);
    }
    std::filesystem::remove_all(folder);
    return survived;
}

TEST(CrashSafety, ManySmallPartsKilledAtRandomMoments)
{
    TempDir dir;
    constexpr uint64_t kPart = 64 << 10;
    const std::string original = patternBytes(40 * kPart + 123);
    writeFile(dir / "reference", original);
    const std::string path = dir / "Game.nsp";
    constexpr int kKills = 30;
    const int survived = killAtRandomMoments(
        {QUORVEL_CRASH_CHILD_PATH, path, std::to_string(kPart), "4096", "300"}, path,
        [&] { writeFile(path, original); }, dir / "reference", kPart, kKills);
    std::cout << "survived " << survived << " of " << kKills << " kills\n";
    EXPECT_EQ(survived, kKills);
}

// Every barrier (a part's sync, then the cut behind it) lasts as long as the copy of the
// next part, which runs beside it: most kills land while both are under way.
TEST(CrashSafety, KilledWhileABarrierAndTheNextCopyOverlap)
{
    TempDir dir;
    constexpr uint64_t kPart = 64 << 10;
    const std::string original = patternBytes(12 * kPart + 77);
    writeFile(dir / "reference", original);
    const std::string path = dir / "Game.nsp";
    constexpr int kKills = 20;
    const int survived = killAtRandomMoments(
        {QUORVEL_CRASH_CHILD_PATH, path, std::to_string(kPart), "4096", "300", "slow-sync"}, path,
        [&] { writeFile(path, original); }, dir / "reference", kPart, kKills);
    std::cout << "survived " << survived << " of " << kKills << " kills\n";
    EXPECT_EQ(survived, kKills);
}

// The command line at the real part size: a run to the end makes two full parts and the
// rest, and a run killed at a random moment leaves the file recoverable, and --resume
// finishes it into the parts that `split -b 4294901760 -d -a 2` makes of the file.
TEST(CrashSafety, ASplitInPlaceAtTheRealPartSizeKilledAnywhereIsResumed)
{
    TempDir dir(diskScratch());
    const uint64_t needed = 2 * kSplitSize;
    if (freeBytesAt(dir.path()) < needed)
        GTEST_SKIP() << "needs " << needed << " bytes free in " << dir.path();
    const uint64_t size = 2 * kSplitSize + 5;
    const std::vector<uint64_t> markers = {
        0, 77, kSplitSize - 1, kSplitSize, kSplitSize + 99, 2 * kSplitSize, 2 * kSplitSize + 4};
    makeSparseFile(dir / "reference", size, markers);
    const std::string path = dir / "Game.nsp";
    const std::string folder = dir / "Game_split.nsp";
    const std::vector<std::string> parts = {folder + "/00", folder + "/01", folder + "/02"};
    const auto expectTheSplitsLayout = [&] {
        EXPECT_FALSE(exists(path));
        EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"00", "01", "02"}));
        EXPECT_EQ(fileSize(folder + "/00"), kSplitSize);
        EXPECT_EQ(fileSize(folder + "/01"), kSplitSize);
        EXPECT_EQ(fileSize(folder + "/02"), 5u);
        EXPECT_TRUE(sameContent(parts, dir / "reference"));
    };

    makeSparseFile(path, size, markers);
    const auto start = Clock::now();
    const ChildResult whole = runProgram({QUORVEL_SPLIT_PATH, "--in-place", path});
    const auto duration = Clock::now() - start;
    ASSERT_EQ(whole.exitStatus, 0) << whole.out << whole.err;
    expectTheSplitsLayout();

    std::mt19937_64 random(2612);
    std::uniform_int_distribution<int64_t> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    constexpr int kKills = 3;
    int resumed = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        std::filesystem::remove_all(folder);
        makeSparseFile(path, size, markers);
        const pid_t child = startProgram({QUORVEL_SPLIT_PATH, "--in-place", path});
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const auto pieces = recoverable(path, folder, kSplitSize);
        EXPECT_TRUE(sameContent(pieces, dir / "reference")) << ::testing::PrintToString(pieces);
        if (exists(path))
            continue;  // killed before the move: the file is as it was
        const ChildResult result = runProgram({QUORVEL_SPLIT_PATH, "--resume", folder});
        ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
        expectTheSplitsLayout();
        ++resumed;
    }
    std::cout << "resumed " << resumed << " of " << kKills << " kills\n";
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorvel
