// Kills a join in place at random moments; after every kill, running the same join again
// must end with the original file at its original path and the folder gone.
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

// Runs the command once to learn how long it takes, then kills fresh runs at random
// moments spread over that time and runs `finish` after each where the folder is still
// there. Answers how many kills ended with the original file at `path` and no folder.
int killAndFinish(const std::vector<std::string>& command, const std::vector<std::string>& finish,
                  const std::string& path, const std::string& folder,
                  const std::function<void()>& makeFolder, const std::function<bool()>& isOriginal,
                  int kills, uint64_t seed)
{
    makeFolder();
    const auto start = Clock::now();
    EXPECT_EQ(runProgram(command).exitStatus, 0);
    const auto duration = Clock::now() - start;
    EXPECT_TRUE(isOriginal());

    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int64_t> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
    int finished = 0;
    for (int kill = 0; kill < kills; ++kill) {
        std::filesystem::remove(path);
        std::filesystem::remove_all(folder);
        makeFolder();
        const pid_t child = startProgram(command);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A kill after the folder's removal left nothing to finish.
        const ChildResult again = exists(folder) ? runProgram(finish) : ChildResult{0, "", ""};
        if (again.exitStatus == 0 && isOriginal() && !exists(folder))
            ++finished;
        else
            ADD_FAILURE() << "kill " << kill << ": " << again.out << again.err;
    }
    std::filesystem::remove(path);
    std::filesystem::remove_all(folder);
    return finished;
}

TEST(JoinCrashSafety, ManySmallPartsKilledAtRandomMoments)
{
    TempDir dir;
    constexpr uint64_t kPart = 64 << 10;
    const std::string original = patternBytes(8 * kPart + 123);
    const std::string path = dir / "Game.nsp";
    const std::string folder = dir / "Game_split.nsp";
    const auto makeFolder = [&] {
        std::filesystem::create_directory(folder);
        for (uint64_t index = 0; index * kPart < original.size(); ++index)
            writeFile(partPath(folder, static_cast<int64_t>(index)),
                      original.substr(index * kPart, kPart));
    };
    const std::string part = std::to_string(kPart);
    constexpr int kKills = 20;
    const int finished = killAndFinish(
        {QUORVEL_JOIN_CRASH_CHILD_PATH, folder, part, "4096", "300"},
        {QUORVEL_JOIN_CRASH_CHILD_PATH, folder, part, "4096", "0"}, path, folder, makeFolder,
        [&] { return exists(path) && readFile(path) == original; }, kKills, 20261221);
    std::cout << "finished after " << finished << " of " << kKills << " kills\n";
    EXPECT_EQ(finished, kKills);
}

// Nearly every moment of this join falls in the append of part 01 past 4 GiB, so each
// kill is that stop; the moments of a join are the small-part test's above.
TEST(JoinCrashSafety, TheCommandLineKilledAtTheRealPartSize)
{
    TempDir dir(diskScratch());
    const uint64_t needed = kSplitSize + (256 << 20);
    if (freeBytesAt(dir.path()) < needed)
        GTEST_SKIP() << "needs " << needed << " bytes free in " << dir.path();
    const uint64_t S = kSplitSize;
    const uint64_t size = 2 * S + 5;
    // Markers at every part boundary and at random offsets near them, so that a part
    // appended at a wrong offset or a byte lost at a kill shows.
    const uint64_t seed = std::random_device{}();
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<uint64_t> near(0, 1 << 20);
    std::vector<uint64_t> markers = {0, S - 1, S, 2 * S - 1, 2 * S, size - 1};
    for (uint64_t boundary : {S, 2 * S}) {
        markers.push_back(boundary - 1 - near(random));
        markers.push_back(std::min(size - 1, boundary + near(random)));
    }
    makeSparseFile(dir / "reference", size, markers);
    const std::string path = dir / "Game.nsp";
    const std::string folder = dir / "Game_split.nsp";
    const std::vector<std::string> command = {QUORVEL_JOIN_PATH, "--in-place", folder};
    constexpr int kKills = 2;
    const int finished = killAndFinish(
        command, command, path, folder, [&] { makeSparseParts(folder, S, size, markers); },
        [&] { return exists(path) && sameContent({path}, dir / "reference"); }, kKills, seed);
    std::cout << "finished after " << finished << " of " << kKills << " kills (seed " << seed
              << ")\n";
    EXPECT_EQ(finished, kKills);
}

}  // namespace
}  // namespace quorvel
