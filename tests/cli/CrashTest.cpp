// Kills a split in place at random moments and checks that the file can always be put
// back together: either it is still at its path, unchanged, or "00" followed by the parts
// that start at or after "00"'s length is the whole file. And what comes after such a stop:
// another split of a file of the same name never replaces the folder, and the state a power
// cut can leave within the move (two names of one file) is finished by each command.
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "engine/SplitConstants.h"
#include "engine/SplitFolder.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/SplitFolderFiles.h"
#include "support/TempDir.h"
#include "support/TmpfsVolume.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
// finishes it into the parts that `split -b 4294901760 -d -a 2` makes of the file. At this
// size nearly every moment falls in the copy of part 01, so each kill is a stop with the
// file's offsets past 4 GiB; the moments of a split are the small-part tests' above.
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
    constexpr int kKills = 2;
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

// The sequence as it was found, with the real commands at the real part size: a split in
// place stopped after 1 of 3 parts on a card, then another file of the same name split a
// copy onto the card, a file of that name put beside the folder split a copy, and split in
// place. Each is refused, saying what the folder holds, and every byte stays recoverable.
TEST(CrashSafety, AnInterruptedFolderIsNeverReplacedByAnotherSplit)
{
    // Room for a copy of each sparse file however full the machine's tmpfs is, so that the
    // folder is what refuses each split.
    TmpfsVolume dir("size=64g");
    const uint64_t size = 2 * kSplitSize + 300013;
    const std::vector<uint64_t> markers = {0, kSplitSize, 2 * kSplitSize - 1, 2 * kSplitSize,
                                           size - 1};
    makeSparseFile(dir / "reference", size, markers);
    const std::string card = dir / "card";
    const std::string folder = card + "/Game_split.nsp";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(dir / "pc");
    // What "cat 01 >> 00 && rm 01" leaves of a finished split, or a stop after the first cut.
    makeSparseRange(folder + "/00", 0, 2 * kSplitSize, markers);
    makeSparseRange(folder + "/02", 2 * kSplitSize, size - 2 * kSplitSize, markers);
    const std::vector<uint64_t> others = {1, 2, 3, kSplitSize + 1};
    makeSparseFile(dir / "pc/Game.nsp", size, others);

    struct Split {
        std::vector<std::string> args;
        bool besideTheFolder;
    };
    const Split splits[] = {
        {{"--copy", "--to", card, dir / "pc/Game.nsp"}, false},
        {{"--copy", card + "/Game.nsp"}, true},
        {{"--in-place", card + "/Game.nsp"}, true},
    };
    for (const Split& split : splits) {
        SCOPED_TRACE(::testing::PrintToString(split.args));
        if (split.besideTheFolder)
            makeSparseFile(card + "/Game.nsp", size, others);
        std::vector<std::string> argv = {QUORVEL_SPLIT_PATH};
        argv.insert(argv.end(), split.args.begin(), split.args.end());
        const ChildResult result = runProgram(argv);
        EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
        EXPECT_NE(result.err.find("quorvel-split: '" + folder +
                                  "' holds a split in place stopped after 1 of 3 parts, which may "
                                  "be the only copy of its file, so a new split does not replace "
                                  "it: finish that split, or put its file back"),
                  std::string::npos)
            << result.err;
        // The commands that do so, once each, after the account.
        EXPECT_NE(result.out.find("To finish the split: quorvel-split --resume '" + folder +
                                  "'\n"
                                  "To undo it:          quorvel-join --in-place '" +
                                  folder + "'\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find(messages::kSplitCompleted), std::string::npos) << result.out;
        EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"00", "02"}));
        EXPECT_TRUE(sameContent({folder + "/00", folder + "/02"}, dir / "reference"));
        EXPECT_TRUE(sameContent({dir / "pc/Game.nsp"}, dir / "pc/Game.nsp"));
        if (split.besideTheFolder) {
            EXPECT_NE(result.err.find(" once '" + card +
                                      "/Game.nsp', which has the name it goes "
                                      "back to, is moved away. Nothing was changed."),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(fileSize(card + "/Game.nsp"), size);
        }
    }
    EXPECT_EQ(listFolder(card), (std::vector<std::string>{"Game.nsp", "Game_split.nsp"}));
}

// A split in place killed at random moments, then a new file of the same name split beside
// the folder it left, into the folder's volume from elsewhere, and in place: a folder that
// holds the old file unfinished is never replaced, and its file stays whole by the model.
// Only a split that had finished is replaced, as a new split of a file replaces its parts.
TEST(CrashSafety, AKilledSplitInPlaceIsNeverReplacedByASplitOfAnotherFile)
{
    TempDir dir;
    constexpr uint64_t kPart = 64 << 10;
    const std::string part = std::to_string(kPart);
    const std::string original = patternBytes(6 * kPart + 123);
    const std::string other = patternBytes(6 * kPart + 123, 7);
    const std::string path = dir / "Game.nsp";
    const std::string folder = dir / "Game_split.nsp";
    std::filesystem::create_directories(dir / "pc");
    const std::string elsewhere = dir / "pc/Game.nsp";
    const std::vector<std::string> split = {QUORVEL_CRASH_CHILD_PATH, path, part, "4096", "300"};
    writeFile(path, original);
    const auto start = Clock::now();
    ASSERT_EQ(runProgram(split).exitStatus, 0);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() -
                                                                                start);

    struct Next {
        const char* name;
        std::vector<std::string> command;
        bool beside;
    };
    const Next nexts[] = {
        {"a copy beside it", {QUORVEL_CRASH_CHILD_PATH, path, part, "4096", "0", "copy"}, true},
        {"a copy into its folder",
         {QUORVEL_CRASH_CHILD_PATH, elsewhere, part, "4096", "0", "copy-to=" + dir.path()},
         false},
        {"a split in place", {QUORVEL_CRASH_CHILD_PATH, path, part, "4096", "0"}, true},
    };
    std::mt19937_64 random(2026);
    std::uniform_int_distribution<int64_t> moment(0, duration.count());
    int interrupted = 0;
    for (int kill = 0; kill < 10; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        std::filesystem::remove_all(folder);
        std::filesystem::remove(path);
        writeFile(path, original);
        const pid_t child = startProgram(split);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (exists(path))
            continue;  // killed before the move: the file is as it was, no folder holds it
        const SplitFolder left = *readSplitFolder(posixFileSystem(), folder, kPart);
        ASSERT_TRUE(left.isSplitFolder()) << left.description();
        const std::string leftBytes = readFile(folder + "/00");
        writeFile(path, other);
        writeFile(elsewhere, other);
        // Each refusal leaves the folder as it was for the next; a finished split is
        // replaced by the first.
        for (const Next& next : nexts) {
            SCOPED_TRACE(next.name);
            const ChildResult result = runProgram(next.command);
            const SplitFolder now = *readSplitFolder(posixFileSystem(), folder, kPart);
            if (left.state == SplitFolderState::complete) {
                EXPECT_EQ(result.exitStatus, 0) << result.out;
                EXPECT_EQ(bytesOf(now), other);
                break;
            }
            ++interrupted;
            EXPECT_EQ(result.exitStatus, 1) << result.out;
            EXPECT_NE(result.out.find(" holds a split in place stopped "), std::string::npos)
                << result.out;
            EXPECT_EQ(now.parts, left.parts);
            EXPECT_EQ(readFile(folder + "/00"), leftBytes);
            EXPECT_EQ(bytesOf(now), original);
            EXPECT_EQ(readFile(next.beside ? path : elsewhere), other);
        }
    }
    std::cout << interrupted << " interrupted folders met by a split\n";
    EXPECT_GT(interrupted, 0);
}

// A split in place killed once its folder has its name and before the file is moved in: an
// empty folder beside the whole file, which a join in place removes without calling the file
// joined, as it was never split.
TEST(CrashSafety, ASplitKilledBeforeItsMoveIsNeverCalledJoined)
{
    const char* strace = "/usr/bin/strace";
    if (::access(strace, X_OK) != 0)
        GTEST_SKIP() << "needs strace";
    TempDir dir;
    const std::string path = dir / "Game.nsp";
    const std::string folder = dir / "Game_split.nsp";
    const std::string original = patternBytes(2 * 4096 + 5);
    writeFile(path, original);
    // Its second rename is the move; the first gave the folder its name.
    const ChildResult killed = runProgram({strace, "-f", "-qq", "-o", "/dev/null", "-e",
                                           "trace=renameat2", "-e",
                                           "inject=renameat2:signal=SIGKILL:when=2",
                                           QUORVEL_CRASH_CHILD_PATH, path, "4096", "1024", "0"});
    EXPECT_EQ(killed.exitStatus, -1) << "not killed: " << killed.out << killed.err;
    ASSERT_EQ(readFile(path), original);
    ASSERT_TRUE(listFolder(folder).empty());

    const ChildResult joined = runProgram({QUORVEL_JOIN_PATH, "-i", folder});
    EXPECT_EQ(joined.exitStatus, 0) << joined.out << joined.err;
    EXPECT_EQ(joined.out.find("joined already"), std::string::npos) << joined.out;
    EXPECT_NE(joined.out.find("'" + folder +
                              "' holds nothing and the file is beside it: a join or a split in "
                              "place stopped there. The empty folder is removed."),
              std::string::npos)
        << joined.out;
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"Game.nsp"});
    EXPECT_EQ(readFile(path), original);
}

// "The move was not finished": the file under its old name and as "00", one file with two
// names, as a power cut on btrfs leaves the rename of a split in place. Made for real with a
// hard link, with and without the last part begun. Resume, restore and a new split in place
// each finish it; a third name, or another file under the old name, is still refused.
TEST(CrashSafety, AMoveThatWasNotFinishedIsFinishedByEachCommand)
{
    const uint64_t size = kSplitSize + 5;
    const std::vector<uint64_t> markers = {0, kSplitSize - 1, kSplitSize, size - 1};
    struct Command {
        std::vector<std::string> args;
        bool restores;
    };
    for (const bool lastPartBegun : {false, true}) {
        TempDir dir;
        makeSparseFile(dir / "reference", size, markers);
        const std::string path = dir / "Game.nsp";
        const std::string folder = dir / "Game_split.nsp";
        const Command commands[] = {
            {{QUORVEL_SPLIT_PATH, "--resume", folder}, false},
            {{QUORVEL_JOIN_PATH, "--in-place", folder}, true},
            {{QUORVEL_SPLIT_PATH, "--in-place", path}, false},
        };
        for (const Command& command : commands) {
            SCOPED_TRACE(::testing::PrintToString(command.args) +
                         (lastPartBegun ? ", last part begun" : ""));
            makeSparseFile(path, size, markers);
            std::filesystem::create_directory(folder);
            ASSERT_EQ(::link(path.c_str(), (folder + "/00").c_str()), 0);
            if (lastPartBegun)
                makeSparseRange(folder + "/01", kSplitSize, 2, markers);
            const ChildResult result = runProgram(command.args);
            ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
            EXPECT_NE(result.out.find("The move into '" + folder + "' was not finished: '" + path +
                                      "', the file's old name, is removed."),
                      std::string::npos)
                << result.out;
            if (command.restores) {
                EXPECT_FALSE(exists(folder));
                EXPECT_TRUE(sameContent({path}, dir / "reference"));
                struct stat st {};
                ASSERT_EQ(::stat(path.c_str(), &st), 0);
                EXPECT_EQ(st.st_nlink, 1u);
            } else {
                EXPECT_FALSE(exists(path));
                EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"00", "01"}));
                EXPECT_EQ(fileSize(folder + "/00"), kSplitSize);
                EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "reference"));
            }
            std::filesystem::remove_all(folder);
            std::filesystem::remove(path);
        }
    }

    TempDir dir;
    makeSparseFile(dir / "reference", size, markers);
    const std::string path = dir / "Game.nsp";
    const std::string folder = dir / "Game_split.nsp";
    const std::pair<std::vector<std::string>, std::string> refusals[] = {
        {{QUORVEL_SPLIT_PATH, "--resume", folder}, "has other names"},
        {{QUORVEL_JOIN_PATH, "--in-place", folder}, "already exists, and a join never replaces"},
        {{QUORVEL_SPLIT_PATH, "--in-place", path}, "has other names"},
    };
    for (const auto& [command, refusal] : refusals) {
        SCOPED_TRACE(::testing::PrintToString(command) + ", a third name");
        makeSparseFile(path, size, markers);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::link(path.c_str(), (folder + "/00").c_str()), 0);
        ASSERT_EQ(::link(path.c_str(), (dir / "third").c_str()), 0);
        const ChildResult result = runProgram(command);
        EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
        EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
        EXPECT_EQ(fileSize(path), size);
        EXPECT_EQ(listFolder(folder), std::vector<std::string>{"00"});
        // The advice says what to remove first, rather than name a command that refuses too.
        EXPECT_NE(result.out.find("'00' in it has 3 names (hard links), and neither command "
                                  "below cuts or renames it while it has others: first remove "
                                  "every name of it but '00' ('" +
                                  path + "' and 1 more), which leaves its bytes in '00'."),
                  std::string::npos)
            << result.out;
        // Then the advised command finishes the split.
        std::filesystem::remove(path);
        std::filesystem::remove(dir / "third");
        ASSERT_EQ(runProgram({QUORVEL_SPLIT_PATH, "--resume", folder}).exitStatus, 0);
        EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "reference"));
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
}  // namespace quorvel
