#include "engine/SplitConstants.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/LoopVolume.h"
#include "support/TempDir.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = kSplitSize;

ChildResult split(std::vector<std::string> args, const std::string& cwd = "")
{
    args.insert(args.begin(), QUORVEL_SPLIT_PATH);
    return runProgram(args, cwd);
}

TEST(Cli, UsageErrorsExitTwoAndHelpAndVersionZero)
{
    TempDir dir;
    writeFile(dir / "a.nsp", "x");
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{}, 2},
        {{"--copy", "--in-place", dir / "a.nsp"}, 2},
        {{"--fast", dir / "a.nsp"}, 2},
        {{"--resume", dir.path(), dir.path()}, 2},
        {{dir / "a.nsp", "--to"}, 2},
        {{"--to", "", dir / "a.nsp"}, 2},
        {{"--to", dir.path(), "--to", dir.path(), dir / "a.nsp"}, 2},
        {{"--copy", "--to", dir.path(), "--in-place", dir / "a.nsp"}, 2},
        {{"--in-place", "--verify", dir / "a.nsp"}, 2},
    };
    for (const auto& [args, status] : cases) {
        const ChildResult result = split(args);
        EXPECT_EQ(result.exitStatus, status) << ::testing::PrintToString(args);
        if (status == 2) {
            EXPECT_TRUE(result.out.empty());
        }
    }
    for (const char* option : {"--in-place", "--to DIR", "--verify"})
        EXPECT_NE(split({"--help"}).out.find(option), std::string::npos) << option;
    EXPECT_EQ(splitLines(split({"--version"}).out).front(),
              "quorvel-split (Quorvel) " QUORVEL_VERSION);
}

// A wrong name or type is wrong usage; a file that is not there is a failure.
TEST(Cli, RefusesWhatIsNotARegularNspFileInOneLine)
{
    TempDir dir;
    writeFile(dir / "Title.txt", "not an nsp");
    ASSERT_EQ(::mkdir((dir / "Folder.nsp").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "Pipe.nsp").c_str(), 0644), 0);
    const std::pair<std::string, int> cases[] = {
        {"Title.txt", 2}, {"Folder.nsp", 2}, {"Pipe.nsp", 2}, {"Missing.nsp", 1}, {"nsp", 2}};
    for (const auto& [name, status] : cases) {
        const ChildResult result = split({"--copy", dir / name});
        EXPECT_EQ(result.exitStatus, status) << name;
        EXPECT_TRUE(result.out.empty()) << name;
        EXPECT_EQ(splitLines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
    }
    EXPECT_FALSE(exists(dir / "Folder_split.nsp"));
}

TEST(Cli, ARefusedFileExitsOneWithTheAccountOnStandardOutput)
{
    TempDir dir;
    writeFile(dir / "Small.NSP", std::string(1000, 's'));
    writeFile(dir / ".nsp", std::string(1000, 's'));
    EXPECT_EQ(split({dir / ".nsp"}).exitStatus, 1) << "a bare \".nsp\" is an .nsp file";
    for (const char* mode : {"--copy", "--in-place"}) {
        const ChildResult result = split({mode, dir / "Small.NSP"});
        EXPECT_EQ(result.exitStatus, 1) << mode;
        const auto lines = splitLines(result.out);
        ASSERT_EQ(lines.size(), 6u) << result.out;
        EXPECT_EQ(lines[0], dir / "Small.NSP");
        EXPECT_EQ(lines[1], "1000");
        EXPECT_EQ(lines[2].rfind("free space: ", 0), 0u);
        EXPECT_EQ(lines[3], "Calculating number of splits...");
        EXPECT_EQ(lines[4], "");
        EXPECT_EQ(lines[5], "This NSP is under 4GiB and does not need to be split.");
        EXPECT_EQ(result.err, "quorvel-split: " + lines[5] + "\n")
            << "the reason once more, and no progress line when standard error is no terminal";
        EXPECT_EQ(readFile(dir / "Small.NSP"), std::string(1000, 's'));
    }
}

TEST(Cli, ARelativeLinkIsSplitAsTheFileItLeadsTo)
{
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    makeSparseFile(dir / "real/Game.nsp", S + 1, {0, S - 1, S});
    makeSparseFile(dir / "reference", S + 1, {0, S - 1, S});
    ASSERT_EQ(::symlink("real/Game.nsp", (dir / "Link.nsp").c_str()), 0);
    const ChildResult result = split({"--in-place", "Link.nsp"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    const auto lines = splitLines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), dir / "real/Game.nsp");
    EXPECT_EQ(lines.back(), "NSP split completed!");
    EXPECT_TRUE(sameContent({dir / "real/Game_split.nsp/00", dir / "real/Game_split.nsp/01"},
                            dir / "reference"));
    EXPECT_TRUE(result.err.empty());
}

// The reader of the account may go away (`| head`, a closed terminal): the parts are
// still made whole, and the exit status says so.
TEST(Cli, AReaderOfTheAccountThatWentAwayNeverStopsASplit)
{
    TempDir dir;
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    makeSparseFile(dir / "Game.nsp", S + 5, markers);
    makeSparseFile(dir / "reference", S + 5, markers);
    const ChildResult result = runProgram({QUORVEL_SPLIT_PATH, "--in-place", dir / "Game.nsp"}, "",
                                          StandardOutput::readerGone);
    EXPECT_EQ(result.exitStatus, 0) << "killed by SIGPIPE when -1; " << result.err;
    EXPECT_TRUE(
        sameContent({dir / "Game_split.nsp/00", dir / "Game_split.nsp/01"}, dir / "reference"));
}

// A second job on a file that one is splitting is refused at once and touches nothing,
// whichever command it is. The first is the real engine, slowed down (small parts, a pause
// per chunk), so that it is surely still running.
TEST(Cli, ASecondJobOnTheSameFileIsRefused)
{
    TempDir dir;
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    makeSparseFile(dir / "Game.nsp", S + 5, markers);
    makeSparseFile(dir / "reference", S + 5, markers);
    // The first job stops itself before part 01, holding the file, until it is killed.
    const pid_t first = startProgram(
        {QUORVEL_CRASH_CHILD_PATH, dir / "Game.nsp", "65536", "4096", "0", "copy", "hold"});
    const std::string unfinished = dir / "Game_split.nsp.partial";
    ASSERT_TRUE(waitUntilStopped(first)) << "the first split never reached part 01";
    ASSERT_TRUE(exists(unfinished + "/00"));
    for (const char* mode : {"--in-place", "--copy"}) {
        const ChildResult second = split({mode, dir / "Game.nsp"});
        EXPECT_EQ(second.exitStatus, 1) << mode;
        EXPECT_NE(second.out.find("flock '" + (dir / "Game.nsp")), std::string::npos) << second.out;
        EXPECT_TRUE(exists(unfinished + "/00")) << "the first job's folder is left alone";
        EXPECT_FALSE(exists(dir / "Game_split.nsp"));
    }
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    EXPECT_TRUE(sameContent({dir / "Game.nsp"}, dir / "reference"));
}

// A folder of parts takes nothing else: a split a copy into it, or into a folder inside it,
// is refused, also while a split in place still holds it; that split then completes and
// its folder holds its parts only.
TEST(Cli, ToAFolderOfPartsIsRefusedEvenWhileASplitInPlaceHoldsIt)
{
    TempDir dir;
    writeFile(dir / "Game.nsp", patternBytes(3 * 65536 + 5));
    const std::string folder = dir / "Game_split.nsp";
    // The split in place stops itself before part 01, its folder held, until it is let go.
    const pid_t first = startProgram(
        {QUORVEL_CRASH_CHILD_PATH, dir / "Game.nsp", "65536", "4096", "0", "in-place", "hold"});
    ASSERT_TRUE(waitUntilStopped(first)) << "the split in place never reached part 01";
    ASSERT_TRUE(exists(folder + "/00"));
    std::filesystem::create_directories(dir / "pc");
    makeSparseFile(dir / "pc/Game.nsp", S + 5, {0, S + 4});
    for (const std::string& into : {folder, folder + "/"}) {
        const ChildResult second = split({"--copy", "--to", into, dir / "pc/Game.nsp"});
        EXPECT_EQ(second.exitStatus, 1) << second.out;
        EXPECT_NE(second.err.find(" is a folder of parts: anything written there would keep it "
                                  "from joining back into its file."),
                  std::string::npos)
            << second.err;
    }
    ::kill(first, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"00", "01", "02", "03"}));
}

// Another program rewrites the first 4 KiB of the file once part 00 was copied, or cuts it
// and lengthens it back, or rewrites it while part 00 is read back: the length stays, the
// change time tells, and the split is never completed. The split is the real engine in a
// test child, which stops itself there until the test has changed the file.
TEST(Cli, AFileRewrittenToItsLengthDuringACopyOrAReadBackIsNeverCompleted)
{
    constexpr uint64_t kPart = 65536;
    struct Case {
        const char* name;
        const char* mode;
        const char* waitFor;
        std::function<void(const std::string&)> change;
        // A read between the cut and the lengthening finds the file short: stopped as
        // well, and told as that.
        bool mayFindItShort = false;
    };
    const auto rewrite = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, std::string(4096, 'x').data(), 4096, 0), 4096);
        ::close(fd);
    };
    const Case cases[] = {
        {"rewritten during the copy", "copy", "01", rewrite},
        {"cut and lengthened back during the copy", "copy", "01",
         [](const std::string& path) {
             ASSERT_EQ(::truncate(path.c_str(), 0), 0);
             ASSERT_EQ(::truncate(path.c_str(), 3 * kPart + 5), 0);
         },
         true},
        {"rewritten during the read-back", "verify", "00", rewrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "Game.nsp";
        writeFile(path, patternBytes(3 * kPart + 5));
        bool held = false;
        const ChildResult result = runProgram({QUORVEL_CRASH_CHILD_PATH, path,
                                               std::to_string(kPart), "4096", "0", c.mode, "hold"},
                                              "", StandardOutput::captured, [&](pid_t pid) {
                                                  // Stopped at the first chunk of part 01, or at
                                                  // the first read back of part 00.
                                                  held = waitUntilStopped(pid);
                                                  if (held) {
                                                      waitPastChangeTime(path);
                                                      c.change(path);
                                                  }
                                                  ::kill(pid, SIGCONT);
                                              });
        EXPECT_TRUE(held) << "the split never reached part " << c.waitFor;
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        const bool readWhileCut = c.mayFindItShort &&
                                  result.out.starts_with("The file became shorter while part ") &&
                                  result.out.ends_with(", so the split was stopped.\n");
        if (!readWhileCut) {
            EXPECT_EQ(result.out, "The file changed while it was being split; the parts do not "
                                  "hold it.\n");
        }
        EXPECT_FALSE(exists(dir / "Game_split.nsp"));
    }
}

// Without memory for a worker thread the job cannot start: said so, nothing changed.
TEST(Cli, NoRoomForAWorkerIsAFailureLikeAnyOther)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
    TempDir dir;
    makeSparseFile(dir / "Game.nsp", S + 5, {0, S + 4});
    const ChildResult result = runProgram({"/bin/sh", "-c",
                                           std::string("ulimit -v 8000; exec '") +
                                               QUORVEL_SPLIT_PATH + "' --in-place '" +
                                               (dir / "Game.nsp") + "'"});
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("start a thread: "), std::string::npos) << result.out;
    EXPECT_EQ(fileSize(dir / "Game.nsp"), S + 5);
    EXPECT_FALSE(exists(dir / "Game_split.nsp"));
}

// A split in place that fails once the file is in its folder says what to run next,
// each command once, quoted as everywhere else; the job's own sentence names none.
TEST(Cli, AFailedSplitInPlaceNamesTheCommandsThatFinishAndUndoItOnce)
{
    TempDir dir;
    makeSparseFile(dir / "Game.nsp", S + 5, {0, S + 4});
    makeSparseFile(dir / "reference", S + 5, {0, S + 4});
    const std::string folder = dir / "Game_split.nsp";
    // No byte may be written: the move is a rename, part 01 fails with EFBIG.
    const ChildResult result = runProgram({"/bin/sh", "-c",
                                           std::string("ulimit -f 0; exec '") + QUORVEL_SPLIT_PATH +
                                               "' --in-place '" + (dir / "Game.nsp") + "'"});
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("quorvel-split --resume"), std::string::npos) << result.err;
    const std::string finish = "To finish the split: quorvel-split --resume '" + folder + "'\n";
    const std::string undo = "To undo it:          quorvel-join --in-place '" + folder + "'\n";
    EXPECT_TRUE(result.out.ends_with(finish + undo)) << result.out;
    EXPECT_EQ(result.out.find(finish), result.out.rfind(finish)) << result.out;
    EXPECT_EQ(result.out.find("quorvel-join --in-place"),
              result.out.rfind("quorvel-join --in-place"))
        << result.out;

    EXPECT_EQ(runProgram({QUORVEL_JOIN_PATH, "--in-place", folder}).exitStatus, 0);
    EXPECT_TRUE(sameContent({dir / "Game.nsp"}, dir / "reference"));
}

TEST(Cli, SplitACopyAtTheRealPartSize)
{
    TempDir dir(diskScratch());
    const uint64_t needed = 2 * (S + 1) + (256 << 20);
    if (freeBytesAt(dir.path()) < needed)
        GTEST_SKIP() << "needs " << needed << " bytes free in " << dir.path();
    makeSparseFile(dir / "Game.nsp", S + 1, {0, 12345678, S - 1, S});
    const ChildResult result = split({"--copy", dir / "Game.nsp"});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    const std::vector<std::string> expected = {dir / "Game.nsp",
                                               std::to_string(S + 1),
                                               "",
                                               "Calculating number of splits...",
                                               "",
                                               "Splitting NSP into 2 parts...",
                                               "",
                                               "",
                                               "Writing part 1/2",
                                               "Part 1 completed",
                                               "Writing part 2/2",
                                               "Part 2 completed",
                                               "NSP split completed!"};
    auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), expected.size()) << result.out;
    for (size_t i : {size_t(2), size_t(7)})
        lines[i].clear();  // the free-space figure and the removal's reason
    // The one-byte part may be done before the main thread shows that it began.
    if (lines[10] == "Part 2 completed")
        std::swap(lines[10], lines[11]);
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(
        sameContent({dir / "Game_split.nsp/00", dir / "Game_split.nsp/01"}, dir / "Game.nsp"));
}

// Refused before anything is written, with the reason on standard output.
TEST(Cli, SplitACopyToAFolderThatCannotTakeThePartsExitsOne)
{
    TempDir dir;
    makeSparseFile(dir / "Game.nsp", S + 1, {0, S});
    writeFile(dir / "plain", "a file");
    const std::pair<std::string, std::string> cases[] = {
        {dir / "missing", "lstat '" + (dir / "missing") + "': No such file or directory"},
        {dir / "plain", "'" + (dir / "plain") + "': Not a directory"},
    };
    for (const auto& [where, saying] : cases) {
        const ChildResult result = split({"--copy", "--to", where, "--verify", dir / "Game.nsp"});
        EXPECT_EQ(result.exitStatus, 1) << where;
        EXPECT_NE(result.out.find(saying), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("completed"), std::string::npos) << result.out;
    }
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"Game.nsp", "plain"}));
    EXPECT_EQ(fileSize(dir / "Game.nsp"), S + 1);
}

// Into a folder named relative to the working folder through a link, every part read
// back. On XFS the parts share the file's extents, so only the read-back takes time.
TEST(Cli, SplitACopyToAFolderThroughALinkVerified)
{
    LoopVolume volume("xfs", uint64_t(20) << 30, "-q -f -m reflink=1");
    SKIP_UNLESS_MOUNTED(volume);
    TempDir dir(volume.path());
    ASSERT_EQ(::mkdir((dir / "card").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("card", (dir / "link").c_str()), 0);
    makeSparseFile(dir / "Game.nsp", S + 1, {0, 12345678, S - 1, S});
    const ChildResult result = split({"--copy", "--to", "link", "--verify", "Game.nsp"},
                                     dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    const auto lines = splitLines(result.out);
    for (const char* line : {"Part 1 verified", "Part 2 verified"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << result.out;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "NSP split completed!");
    const std::string folder = dir / "card/Game_split.nsp";
    EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "Game.nsp"));
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"Game.nsp", "card", "link"}));
}

}  // namespace
}  // namespace quorvel
