// quorvel-split given several files, as cp takes them: each split in turn, the room for
// all of them checked before the first byte, one line that counts what became of them,
// and a cancel that stops the file it finds and starts no other. The files are sparse at
// the real part size; splits in place move 5 bytes each, and copies go onto XFS, where
// they share the file's extents.
#include "engine/SplitConstants.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/GatedFileVolume.h"
#include "support/LoopVolume.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = kSplitSize;
const std::vector<uint64_t> kMarkers = {0, S - 1, S, S + 4};

ChildResult split(const std::string& cwd, std::vector<std::string> args)
{
    args.insert(args.begin(), QUORVEL_SPLIT_PATH);
    return runProgram(args, cwd);
}

std::string lastLine(const std::string& text)
{
    const auto lines = splitLines(text);
    return lines.empty() ? "" : lines.back();
}

TEST(ManyFiles, EachIsSplitInTurnAndTheLastLineCountsWhatWasNot)
{
    TempDir dir;
    makeSparseFile(dir / "reference", S + 5, kMarkers);
    for (const char* name : {"A.nsp", "B.nsp"})
        makeSparseFile(dir / name, S + 5, kMarkers);
    writeFile(dir / "Small.nsp", "small");
    const ChildResult result = split(dir.path(), {"-i", "A.nsp", "Small.nsp", "Missing.nsp",
                                                  "B.nsp", "./A.nsp"});
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_EQ(lastLine(result.out), "2 split, 2 refused: 'Small.nsp', 'Missing.nsp'");
    EXPECT_EQ(splitLines(result.err),
              (std::vector<std::string>{
                  "quorvel-split: './A.nsp' is given more than once; it is split once",
                  "quorvel-split: 'Small.nsp': This NSP is under 4GiB and does not need to be "
                  "split.",
                  "quorvel-split: cannot open 'Missing.nsp': No such file or directory"}));
    for (const char* name : {"A", "B"}) {
        const std::string folder = dir / (std::string(name) + "_split.nsp");
        EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "reference")) << name;
    }
    EXPECT_EQ(readFile(dir / "Small.nsp"), "small");

    // Wrong usage in any operand: nothing is done, as for one file.
    makeSparseFile(dir / "C.nsp", S + 5, kMarkers);
    writeFile(dir / "notes.txt", "text");
    const ChildResult wrong = split(dir.path(), {"-i", "C.nsp", "notes.txt"});
    EXPECT_EQ(wrong.exitStatus, 2);
    EXPECT_EQ(wrong.err, "quorvel-split: 'notes.txt' is not an .nsp file\n");
    EXPECT_EQ(fileSize(dir / "C.nsp"), S + 5);
    EXPECT_FALSE(exists(dir / "C_split.nsp"));
}

// One file given by two paths, one of them through a bind mount of its folder: the same
// file, split once, never refused as too small once it has moved. Needs root.
TEST(ManyFiles, OneFileGivenThroughABindMountTooIsSplitOnce)
{
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "X").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "bound").c_str(), 0755), 0);
    makeSparseFile(dir / "X/Game.nsp", S + 5, kMarkers);
    makeSparseFile(dir / "reference", S + 5, kMarkers);
    if (::mount((dir / "X").c_str(), (dir / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mount refused here";
    const ChildResult result = split(dir.path(), {"-i", "X/Game.nsp", "bound/Game.nsp"});
    ::umount2((dir / "bound").c_str(), MNT_DETACH);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "quorvel-split: 'bound/Game.nsp' is the same file as 'X/Game.nsp'; it "
                          "is split once\n");
    EXPECT_EQ(lastLine(result.out), "1 split");
    EXPECT_TRUE(
        sameContent({dir / "X/Game_split.nsp/00", dir / "X/Game_split.nsp/01"}, dir / "reference"));
}

// Hard links of one file under another name or in another folder: each name has a folder of
// parts of its own, which the user asked for, so each is split. Copies onto XFS share extents.
TEST(ManyFiles, OneFileUnderOtherNamesIsSplitIntoEachNamesFolder)
{
    LoopVolume volume = xfsVolume(uint64_t(20) << 30);
    SKIP_UNLESS_MOUNTED(volume);
    TempDir dir(volume.path());
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    makeSparseFile(dir / "A.nsp", S + 5, kMarkers);
    ASSERT_EQ(::link((dir / "A.nsp").c_str(), (dir / "B.nsp").c_str()), 0);
    ASSERT_EQ(::link((dir / "A.nsp").c_str(), (dir / "sub/A.nsp").c_str()), 0);
    const ChildResult result = split(dir.path(), {"-c", "A.nsp", "B.nsp", "sub/A.nsp"});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(lastLine(result.out), "3 split");
    for (const char* folder : {"A_split.nsp", "B_split.nsp", "sub/A_split.nsp"}) {
        EXPECT_TRUE(sameContent({dir / folder + "/00", dir / folder + "/01"}, dir / "A.nsp"))
            << folder;
    }
}

// Each alone would fit on the card; both would not, which is told before anything is
// written, with both figures, and the run's summary line.
TEST(ManyFiles, TheRoomForAllIsCheckedBeforeTheFirstByte)
{
    LoopVolume card("ext4", uint64_t(6) << 30, "-q -F -m 0");
    SKIP_UNLESS_MOUNTED(card);
    TempDir dir;
    for (const char* name : {"A.nsp", "B.nsp"})
        makeSparseFile(dir / name, S + 1, {0, S});
    const uint64_t free = freeBytesAt(card.path());
    ASSERT_GT(free, S + 1);
    ASSERT_LT(free, 2 * (S + 1));
    const ChildResult result = split(dir.path(), {"-c", "--to", card.path(), "A.nsp", "B.nsp"});
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    const std::string refusal = "Not enough free space in '" + card.path() +
                                "' for the 2 files split there: their parts need " +
                                std::to_string(2 * (S + 1)) + " bytes, and " +
                                std::to_string(free) + " bytes are free. Nothing was written.";
    EXPECT_EQ(result.err, "quorvel-split: " + refusal + "\n");
    EXPECT_EQ(result.out, refusal + "\n0 split, 2 refused: 'A.nsp', 'B.nsp'\n");
    EXPECT_EQ(listFolder(card.path()), std::vector<std::string>{"lost+found"});
}

// Onto one card, every part read back: a second file whose folder would replace the
// first one's parts is refused, as cp will not overwrite what it has just made.
TEST(ManyFiles, OntoOneCardVerifiedAndNoFileReplacesAnother)
{
    LoopVolume volume = xfsVolume(uint64_t(20) << 30);
    SKIP_UNLESS_MOUNTED(volume);
    TempDir dir(volume.path());
    for (const char* folder : {"a", "b", "card"})
        ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
    for (const char* name : {"a/Game.nsp", "b/Game.nsp", "Other.nsp"})
        makeSparseFile(dir / name, S + 5, kMarkers);
    const ChildResult result = split(dir.path(), {"-c", "--to", "card", "--verify", "a/Game.nsp",
                                                  "b/Game.nsp", "Other.nsp"});
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_EQ(lastLine(result.out), "2 split, 1 refused: 'b/Game.nsp'");
    EXPECT_EQ(result.err, "quorvel-split: 'b/Game.nsp' would be split into '" +
                              (dir / "card/Game_split.nsp") +
                              "', where the parts of 'a/Game.nsp' go. Rename one of them or "
                              "split it on its own. Nothing was written.\n");
    const auto lines = splitLines(result.out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Part 2 verified"), 2) << result.out;
    EXPECT_EQ(listFolder(dir / "card"),
              (std::vector<std::string>{"Game_split.nsp", "Other_split.nsp"}));
    for (const char* folder : {"card/Game_split.nsp", "card/Other_split.nsp"}) {
        EXPECT_TRUE(sameContent({dir / folder + "/00", dir / folder + "/01"}, dir / "Other.nsp"))
            << folder;
    }
}

// Ctrl-C while the first file is copied: its unfinished parts are removed, the next file
// is never started, and the advice repeats the command as it was given, --to and --verify
// with it, for what is left. The first file is read from a volume of the test's own that
// holds the copy inside part 00 until the program has gone round the loop that hands the
// cancel to the job.
TEST(ManyFiles, ACancelCleansUpTheFileItFindsAndStartsNoOtherAtTheRealPartSize)
{
    TempDir dir(diskScratch());
    ASSERT_EQ(::mkdir((dir / "card").c_str(), 0755), 0);
    makeSparseFile(dir / "Next.nsp", S + 1, {0, S});
    for (const bool next : {false, true}) {
        SCOPED_TRACE(next);
        // The gate never moves back: a volume for each run.
        GatedFileVolume input("Game.nsp", S + 1, {0, S});
        SKIP_UNLESS_GATED_VOLUME_MOUNTED(input);
        input.openTo(64 << 20);
        std::vector<std::string> args = {QUORVEL_SPLIT_PATH, "-c",        "--to", "card",
                                         "--verify",         input.file()};
        std::string command = "quorvel-split --copy --to '" + (dir / "card") + "' --verify '" +
                              input.file() + "'";
        if (next) {
            args.push_back("Next.nsp");
            command += " '" + (dir / "Next.nsp") + "'";
        }
        const std::string advice = (next ? "To split them:       " : "To split it:         ") +
                                   command;
        std::string missed;
        const ChildResult result = runProgram(
            args, dir.path(), StandardOutput::captured, [&](pid_t pid) {
                const GatedFileVolume::LetGo letGo(input);
                if (!input.waitUntilHeld()) {
                    missed = "no read of the file reached the gate";
                    return;
                }
                ::kill(pid, SIGINT);
                if (!waitUntilMainThreadSlept(pid, 3))
                    missed = "the program's loop did not go round after SIGINT";
            });
        EXPECT_EQ(missed, "");
        EXPECT_EQ(result.exitStatus, 130) << result.out << result.err;
        const auto lines = splitLines(result.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), advice), lines.end()) << result.out;
        if (next) {
            EXPECT_EQ(lines.back(),
                      "0 split, 1 cancelled: '" + input.file() + "', 1 not started: 'Next.nsp'");
        }
        EXPECT_TRUE(listFolder(dir / "card").empty());
        EXPECT_FALSE(exists(dir / "Next_split.nsp"));
    }
}

}  // namespace
}  // namespace quorvel
