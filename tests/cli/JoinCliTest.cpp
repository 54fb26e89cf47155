// quorvel-join as a user runs it, and the cancel signals of both programs. The programs
// use the real part size only, so the files are sparse and the parts that must be
// copied are short, or the copying is stopped by the signal under test.
#include "cli/ConsoleHost.h"
#include "engine/JobRunner.h"
#include "engine/OutputLayout.h"
#include "engine/SplitConstants.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/FuseVolume.h"
#include "support/GatedFileVolume.h"
#include "support/LoopVolume.h"
#include "support/SplitFolderFiles.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = kSplitSize;

ChildResult join(std::vector<std::string> args, const std::string& cwd = "")
{
    // The program's path goes in front of the caller's arguments; the list was taken by value, so
    // the caller's own is unchanged.
    args.insert(args.begin(), QUORVEL_JOIN_PATH);
    return runProgram(args, cwd);
}

// A file that is not there yet counts as empty, so a poll can start before the program has made
// it. The size is the logical one, holes included, and stat follows links, which unnamedFileSize
// needs for its /proc entries.
uint64_t sizeOrZero(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A file shown at `at`, over the file there, for as long as it lives. Needs root.
class BoundFile {
public:
    BoundFile(const std::string& file, const std::string& at)
        : at_(at), bound_(::mount(file.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0)
    {
    }
    ~BoundFile()
    {
        if (bound_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    BoundFile(const BoundFile&) = delete;
    BoundFile& operator=(const BoundFile&) = delete;

    bool bound() const { return bound_; }

private:
    std::string at_;
    bool bound_;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The account with the free-space figure left out. A status line and the account line
// of the same part come from two threads, so the lines between the header and the end
// are compared as a set.
void expectAccount(const std::string& out, const std::vector<std::string>& header,
                   std::vector<std::string> body)
{
    auto lines = splitLines(out);
    // The extra line is the closing one, so a header of 6 and a body of 2 make 9. The count also
    // guards the indexing below, given a header of at least four lines. A failed assert leaves
    // this helper only; the calling test goes on.
    ASSERT_EQ(lines.size(), header.size() + body.size() + 1) << out;
    lines[3].clear();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + header.size()), header);
    std::vector<std::string> middle(lines.begin() + header.size(), lines.end() - 1);
    // Sorting keeps duplicates, so a line printed twice or left out still fails, while the order
    // within the middle is free.
    std::sort(middle.begin(), middle.end());
    std::sort(body.begin(), body.end());
    EXPECT_EQ(middle, body);
    EXPECT_EQ(lines.back(), "Join completed!");
}

TEST(JoinCli, UsageErrorsExitTwoAndHelpAndVersionZero)
{
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "A_split.nsp").c_str(), 0755), 0);
    writeFile(dir / "A.nsp", "a file, not a folder");
    const std::string folder = dir / "A_split.nsp";
    // Status 2 marks a command line that is wrong in itself: no folder, two modes, an option the
    // join does not take, two folders, or a file in place of a folder. A missing folder with a
    // proper name is correct usage that fails when carried out, hence 1.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{}, 2},
        {{"--copy", "--in-place", folder}, 2},
        {{"--resume", folder}, 2},
        {{folder, folder}, 2},
        {{dir / "A.nsp"}, 2},
        {{dir / "Missing_split.nsp"}, 1},
    };
    for (const auto& [args, status] : cases) {
        const ChildResult result = join(args);
        EXPECT_EQ(result.exitStatus, status) << ::testing::PrintToString(args);
        // In these cases the reason goes to standard error and standard output stays empty. rfind
        // from position 0 can match only at the start, so it serves as a prefix test.
        if (status != 0) {
            EXPECT_TRUE(result.out.empty());
            EXPECT_EQ(result.err.rfind("quorvel-join: ", 0), 0u) << result.err;
        }
    }
    EXPECT_NE(join({"--help"}).out.find("--in-place"), std::string::npos);
    EXPECT_EQ(splitLines(join({"--version"}).out).front(),
              "quorvel-join (Quorvel) " QUORVEL_VERSION);
    EXPECT_EQ(join({}).err,
              "quorvel-join: no folder given\nTry 'quorvel-join --help' for more information.\n");
}

TEST(JoinCli, ARefusalExitsOneWithItsReasonAndTouchesNothing)
{
    TempDir dir;
    // S + 5 bytes in parts of S give two files: 00 with S bytes and 01 with 5. The folder is
    // complete, so the existing Game.nsp is what stands in the way.
    makeSparseParts(dir / "Game_split.nsp", S, S + 5, {0, S});
    writeFile(dir / "Game.nsp", "already here");
    ASSERT_EQ(::mkdir((dir / "Other").c_str(), 0755), 0);
    writeFile(dir / "Other/00", "short");
    struct Case {
        std::string folder;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "Game_split.nsp",
         "'" + dir / "Game.nsp" +
             "' already exists, and a join never replaces a file. Nothing was joined."},
        {dir / "Other", "This is not a split folder: its name does not end in '_split.nsp'. "
                        "Nothing was joined."},
    };
    // Both modes must refuse alike. The account of a refusal is three lines: the folder, a line
    // not checked here, and the reason.
    for (const Case& c : cases) {
        for (const char* mode : {"--copy", "--in-place"}) {
            const ChildResult result = join({mode, c.folder});
            EXPECT_EQ(result.exitStatus, 1) << mode;
            const auto lines = splitLines(result.out);
            ASSERT_EQ(lines.size(), 3u) << result.out;
            EXPECT_EQ(lines[0], c.folder);
            EXPECT_EQ(lines[2], c.reason);
        }
    }
    EXPECT_EQ(readFile(dir / "Game.nsp"), "already here");
    EXPECT_EQ(listFolder(dir / "Game_split.nsp"), (std::vector<std::string>{"00", "01"}));
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"Game.nsp", "Game_split.nsp", "Other"}));
}

TEST(JoinCli, SplitInPlaceThenJoinInPlaceAtTheRealPartSize)
{
    TempDir dir(diskScratch());
    // These are the first and last byte of each part: 00 covers 0 to S - 1 and 01 covers S to S +
    // 4. A part put down at a wrong offset moves a marker and breaks the comparison with the
    // reference.
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    makeSparseFile(dir / "Game.nsp", S + 5, markers);
    makeSparseFile(dir / "reference", S + 5, markers);
    ASSERT_EQ(runProgram({QUORVEL_SPLIT_PATH, "--in-place", dir / "Game.nsp"}).exitStatus, 0);

    // A relative path, as typed in the folder that holds it.
    const ChildResult result = join({"--in-place", "Game_split.nsp/"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    const std::string folder = dir / "Game_split.nsp";
    // The folder was given relative and with a trailing slash, yet the account names it by its
    // full path without one. Part 00 stays where it is and grows, so two parts take one append.
    expectAccount(result.out,
                  {folder, "'" + folder + "': 2 parts, complete", std::to_string(S + 5), "",
                   "Appending 1 part onto '00', which becomes '" + dir / "Game.nsp" + "'...", ""},
                  {"Appending part 01 (1/1)", "Part 01 appended to '00' and removed"});
    EXPECT_TRUE(result.err.empty());
    EXPECT_TRUE(sameContent({dir / "Game.nsp"}, dir / "reference"));
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"Game.nsp", "reference"}));
}

// The job tells "Appending part 01 (1/1)" as a status, which its worker posts to the main
// queue, and "Part 01 appended…" as a line of its account, on the worker. Here the main
// queue runs only once the job has ended, as late as a busy main thread could run it: the
// lines still come out in the order the job told them.
TEST(JoinCli, TheAccountKeepsTheJobsOrderHoweverLateTheMainQueueRuns)
{
    TempDir dir;
    const std::string folder = dir / "Game_split.nsp";
    makeSparseParts(folder, S, S + 5, {0, S - 1, S, S + 4});
    RunLoopQueue queue;
    auto host = std::make_shared<cli::ConsoleHost>(queue, "quorvel-join", cli::OutputMode::account);
    StdoutCapture out;
    std::thread([&] { runJob({JobKind::joinInPlace, folder, {}, false, {}}, host); }).join();
    EXPECT_EQ(out.lines(), std::vector<std::string>()) << "printed before the main queue ran";
    queue.runPending();
    ASSERT_TRUE(host->outcome().has_value());
    EXPECT_EQ(host->outcome()->end, JobEnd::completed);
    const std::vector<std::string> lines = out.lines();
    const std::vector<std::string> told = {
        "Appending part 01 (1/1)", "Part 01 appended to '00' and removed", "Join completed!"};
    auto at = lines.begin();
    for (const std::string& line : told) {
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "\"" << line << "\" not in order in:\n"
                                   << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(lines.back(), "Join completed!");
}

// A split in place of a file of exactly one part, killed right after its move, leaves "00"
// alone: never read as complete, never replaced by a split of another file of the name, and
// both commands the refusal names bring the file back bit for bit.
TEST(JoinCli, OnePartAloneAfterTheMoveIsResumedOrRestoredAtTheRealPartSize)
{
    const std::vector<uint64_t> markers = {0, S / 2, S - 1};
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restored" : "resumed");
        TempDir dir(diskScratch());
        const std::string card = dir / "card";
        const std::string folder = card + "/Game_split.nsp";
        ASSERT_EQ(::mkdir(card.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        makeSparseFile(folder + "/00", S, markers);
        makeSparseFile(dir / "reference", S, markers);
        ASSERT_EQ(::mkdir((dir / "pc").c_str(), 0755), 0);
        makeSparseFile(dir / "pc/Game.nsp", S + 1, {0, S});

        const ChildResult split = runProgram(
            {QUORVEL_SPLIT_PATH, "--copy", "--to", card, dir / "pc/Game.nsp"});
        EXPECT_EQ(split.exitStatus, 1) << split.out << split.err;
        EXPECT_NE(split.err.find("'" + folder +
                                 "' holds a split in place stopped before the first of 2 "
                                 "parts, which may be the only copy of its file"),
                  std::string::npos)
            << split.err;
        EXPECT_EQ(listFolder(folder), std::vector<std::string>{"00"});

        const ChildResult again = restore ? join({"--in-place", folder})
                                          : runProgram({QUORVEL_SPLIT_PATH, "--resume", folder});
        EXPECT_EQ(again.exitStatus, 0) << again.out << again.err;
        EXPECT_TRUE(contains(again.out, "'" + folder +
                                            "': a split in place stopped before the first of 2 "
                                            "parts\n"))
            << again.out;
        if (restore) {
            EXPECT_TRUE(sameContent({card + "/Game.nsp"}, dir / "reference"));
            EXPECT_EQ(listFolder(card), std::vector<std::string>{"Game.nsp"});
        } else {
            EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"00", "01"}));
            EXPECT_EQ(fileSize(folder + "/01"), 0u);
            EXPECT_TRUE(sameContent({folder + "/00"}, dir / "reference"));
        }
    }
}

TEST(JoinCli, VerifyReadsBackWhatEitherJoinWroteAtTheRealPartSize)
{
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    for (const char* mode : {"--in-place", "--copy"}) {
        SCOPED_TRACE(mode);
        // Each mode needs a fresh folder, since the join before it has made Game.nsp and a join
        // does not replace a file.
        TempDir dir(diskScratch());
        makeSparseFile(dir / "Game.nsp", S + 5, markers);
        makeSparseFile(dir / "reference", S + 5, markers);
        ASSERT_EQ(runProgram({QUORVEL_SPLIT_PATH, "--in-place", dir / "Game.nsp"}).exitStatus, 0);
        const ChildResult result = join({mode, "--verify", dir / "Game_split.nsp"});
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        const std::vector<std::string> lines = splitLines(result.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Part 01 verified"), lines.end())
            << result.out;
        EXPECT_TRUE(sameContent({dir / "Game.nsp"}, dir / "reference"));
    }
}

TEST(JoinCli, JoinACopyOnXfsAtTheRealPartSize)
{
    LoopVolume volume = xfsVolume(uint64_t(20) << 30);
    SKIP_UNLESS_MOUNTED(volume);
    TempDir dir(volume.path());
    // Parts 00 and 01 are full and 02 holds 5 bytes, so the join has to place one part at S and
    // another at 2 * S.
    const uint64_t size = 2 * S + 5;
    const std::vector<uint64_t> markers = {0, S - 1, S, 2 * S - 1, 2 * S, 2 * S + 4};
    makeSparseFile(dir / "Game.nsp", size, markers);
    TempDir reference;
    makeSparseFile(reference / "Game.nsp", size, markers);
    ASSERT_EQ(runProgram({QUORVEL_SPLIT_PATH, "--in-place", dir / "Game.nsp"}).exitStatus, 0);

    const std::string folder = dir / "Game_split.nsp";
    // No mode is given. The account says 'Joining' rather than 'Appending', and the parts are
    // compared again at the end because this join leaves them in place.
    const ChildResult result = join({folder});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    expectAccount(result.out,
                  {folder, "'" + folder + "': 3 parts, complete", std::to_string(size), "",
                   "Joining 3 parts into '" + dir / "Game.nsp" + "'...", ""},
                  {"Joining part 1/3", "Part 00 joined", "Joining part 2/3", "Part 01 joined",
                   "Joining part 3/3", "Part 02 joined"});
    EXPECT_TRUE(sameContent({dir / "Game.nsp"}, reference / "Game.nsp"));
    EXPECT_TRUE(
        sameContent({folder + "/00", folder + "/01", folder + "/02"}, reference / "Game.nsp"));
}

// Sends `signal` to the program while the volume holds it, and lets it go once its loop
// has handed the cancel to the job; `alsoHeld` runs before that, the job still held.
// Answers what did not come.
std::string signalWhileHeld(FuseVolume& volume, pid_t pid, int signal,
                            const std::function<bool()>& begun,
                            const std::function<void()>& alsoHeld = {})
{
    const struct Resume {
        FuseVolume& volume;
        ~Resume() { volume.resumeDaemon(); }
    } resume{volume};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!begun() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!begun())
        return "the job was never seen at work";
    volume.pauseDaemon();
    ::kill(pid, signal);
    if (!waitUntilMainThreadSlept(pid, 3))
        return "the program's loop did not go round after the signal";
    if (alsoHeld)
        alsoHeld();
    return "";
}

// The second SIGINT comes while the split winds down and changes nothing; the command
// the program names undoes the split.
TEST(CancelSignals, SigintStopsASplitInPlaceAndTheNamedCommandUndoesIt)
{
    FuseVolume volume(FuseKind::bindfs, 0);
    SKIP_UNLESS_FUSE_MOUNTED(volume);
    TempDir dir;
    const std::vector<uint64_t> markers = {0, S - 1, S, 2 * S - 1, 2 * S, 2 * S + 4};
    const std::string file = volume.path() + "/Game.nsp";
    makeSparseFile(file, 2 * S + 5, markers);
    makeSparseFile(dir / "reference", 2 * S + 5, markers);
    const std::string folder = volume.path() + "/Game_split.nsp";
    std::string missed;
    const ChildResult result = runProgram(
        {QUORVEL_SPLIT_PATH, "--in-place", file}, "", StandardOutput::captured, [&](pid_t pid) {
            missed = signalWhileHeld(
                volume, pid, SIGINT,
                [&] { return sizeOrZero(volume.image() + "/Game_split.nsp/01") > 0; },
                [&] { ::kill(pid, SIGINT); });
        });
    EXPECT_EQ(missed, "");
    EXPECT_EQ(result.exitStatus, 130) << result.out << result.err;
    EXPECT_FALSE(contains(result.out, "NSP split completed!"));
    EXPECT_TRUE(contains(result.out, "The file is in '" + folder + "' (a split in place stopped "))
        << result.out;
    EXPECT_TRUE(
        contains(result.out, "To finish the split: quorvel-split --resume '" + folder + "'"));
    EXPECT_TRUE(
        contains(result.out, "To undo it:          quorvel-join --in-place '" + folder + "'"));
    EXPECT_EQ(modelOf(folder, S).state, SplitFolderState::interrupted);

    EXPECT_EQ(join({"--in-place", folder}).exitStatus, 0);
    EXPECT_TRUE(sameContent({file}, dir / "reference"));
    EXPECT_FALSE(exists(folder));
}

TEST(CancelSignals, SigtermStopsAJoinInPlaceBetweenAppends)
{
    FuseVolume volume(FuseKind::bindfs, 0);
    SKIP_UNLESS_FUSE_MOUNTED(volume);
    TempDir dir;
    const std::vector<uint64_t> markers = {0, S - 1, S, 2 * S - 1, 2 * S, 2 * S + 4};
    const std::string folder = volume.path() + "/Game_split.nsp";
    makeSparseParts(folder, S, 2 * S + 5, markers);
    makeSparseFile(dir / "reference", 2 * S + 5, markers);
    std::string missed;
    const ChildResult result = runProgram(
        {QUORVEL_JOIN_PATH, "--in-place", folder}, "", StandardOutput::captured, [&](pid_t pid) {
            missed = signalWhileHeld(volume, pid, SIGTERM, [&] {
                return sizeOrZero(volume.image() + "/Game_split.nsp/00") > S;
            });
        });
    EXPECT_EQ(missed, "");
    EXPECT_EQ(result.exitStatus, 143) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Join cancelled. The file lies in '" + folder +
                                         "' as '00', followed by parts 01 and 02."))
        << result.out;
    EXPECT_TRUE(contains(result.out, "The file is in '" + folder + "' (3 parts, complete)."));
    EXPECT_TRUE(
        contains(result.out, "To join it:          quorvel-join --in-place '" + folder + "'"));
    EXPECT_EQ(fileSize(folder + "/00"), S) << "the unfinished append was taken back";
    EXPECT_TRUE(sameContent({folder + "/00", folder + "/01", folder + "/02"}, dir / "reference"));
}

// Part 00 is a file of a volume of the test's own, bound over its place in the folder, which
// holds the join inside the part until the program has gone round the loop that hands the
// cancel to the job; the file the join writes, beside the folder, has no name yet.
TEST(CancelSignals, SighupStopsAJoinACopyAndLeavesNoTrace)
{
    GatedFileVolume first("00", S, {0, S - 1});
    SKIP_UNLESS_GATED_VOLUME_MOUNTED(first);
    first.openTo(64 << 20);
    TempDir dir;
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    const std::string folder = dir / "Game_split.nsp";
    makeSparseParts(folder, S, S + 5, markers);
    makeSparseFile(dir / "reference", S + 5, markers);
    const BoundFile bound(first.file(), folder + "/00");
    if (!bound.bound())
        GTEST_SKIP() << "bind mount refused here";
    std::string missed;
    const ChildResult result = runProgram(
        {QUORVEL_JOIN_PATH, "--copy", folder}, "", StandardOutput::captured, [&](pid_t pid) {
            const GatedFileVolume::LetGo letGo(first);
            if (!first.waitUntilHeld()) {
                missed = "no read of part 00 reached the gate";
                return;
            }
            ::kill(pid, SIGHUP);
            if (!waitUntilMainThreadSlept(pid, 3))
                missed = "the program's loop did not go round after SIGHUP";
        });
    EXPECT_EQ(missed, "");
    EXPECT_EQ(result.exitStatus, 129) << result.out << result.err;
    EXPECT_TRUE(
        contains(result.out, "Join cancelled. Nothing was joined; the parts are as they were in '" +
                                 folder + "'."))
        << result.out;
    EXPECT_TRUE(contains(result.out, "To join it:          quorvel-join --copy '" + folder + "'"));
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"Game_split.nsp", "reference"}));
    EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "reference"));
}

// The parts and the file read side by side: the last line says they match, or standard
// error names the first part and offset that differ; nothing is written either way.
TEST(JoinCli, CompareSaysWhetherThePartsHoldTheFileAtTheRealPartSize)
{
    TempDir dir(diskScratch());
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    makeSparseFile(dir / "Game.nsp", S + 5, markers);
    makeSparseParts(dir / "Game_split.nsp", S, S + 5, markers);
    // This folder has one marker more than the file, at S - 2, the last byte but one of part 00.
    // The other markers agree, so S - 2 is the one offset to report.
    makeSparseParts(dir / "Other_split.nsp", S, S + 5, {0, S - 2, S - 1, S, S + 4});
    const std::vector<std::string> before = listFolder(dir.path());

    const ChildResult same = join({"--compare", dir / "Game.nsp", dir / "Game_split.nsp"});
    EXPECT_EQ(same.exitStatus, 0) << same.out << same.err;
    EXPECT_TRUE(same.err.empty()) << same.err;
    EXPECT_TRUE(same.out.ends_with("\nThe parts match the file.\n")) << same.out;

    const ChildResult differs = join({"--compare=" + dir / "Game.nsp", dir / "Other_split.nsp"});
    EXPECT_EQ(differs.exitStatus, 1) << differs.out << differs.err;
    // Part 00 starts at byte 0 of the file, so both figures are S - 2. For a difference in part 01
    // the second would be larger by S.
    EXPECT_EQ(differs.err, "quorvel-join: Part 00 differs from the file at offset " +
                               std::to_string(S - 2) + " of the part (byte " +
                               std::to_string(S - 2) + " of the file).\n");
    EXPECT_EQ(listFolder(dir.path()), before);
    EXPECT_EQ(listFolder(dir / "Game_split.nsp"), (std::vector<std::string>{"00", "01"}));
}

// A join in place stopped once it had appended the last part and removed it holds the file
// in "00" alone: compared by the folder rule, it matches.
TEST(JoinCli, CompareReadsAStoppedFolderByTheRuleAtTheRealPartSize)
{
    TempDir dir(diskScratch());
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    makeSparseFile(dir / "orig.nsp", S + 5, markers);
    ASSERT_EQ(::mkdir((dir / "Game_split.nsp").c_str(), 0755), 0);
    makeSparseFile(dir / "Game_split.nsp/00", S + 5, markers);

    const ChildResult result = join({"--compare", dir / "orig.nsp", dir / "Game_split.nsp"});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "'" + dir / "Game_split.nsp" +
                                         "': a split in place stopped before the first of 2 "
                                         "parts\n"))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("\nThe parts match the file.\n")) << result.out;
}

// What --compare takes, and what it does not.
TEST(JoinCli, CompareIsAModeOfItsOwnAndTakesAnNspFile)
{
    TempDir dir;
    ::mkdir((dir / "Game_split.nsp").c_str(), 0755);
    writeFile(dir / "notes.txt", "mine");
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        // Holds the start of standard error, not all of it, so that a usage error may go on with a
        // line that points to --help.
        std::string err;
    };
    // Game.nsp is not there. The rows that name it with conflicting options exit 2 before it is
    // opened; the row with correct usage gets as far as the open and exits 1.
    const Case cases[] = {
        {{"--compare", dir / "Game.nsp", "--in-place", dir / "Game_split.nsp"},
         2,
         "quorvel-join: --compare takes no other mode\n"},
        {{"--compare", dir / "Game.nsp", "--verify", dir / "Game_split.nsp"},
         2,
         "quorvel-join: --compare reads back already; it takes no --verify\n"},
        {{"--compare", dir / "notes.txt", dir / "Game_split.nsp"},
         2,
         "quorvel-join: '" + dir / "notes.txt" + "' is not an .nsp file\n"},
        {{"--compare", dir / "Game.nsp", dir / "Game_split.nsp"},
         1,
         "quorvel-join: cannot open '" + dir / "Game.nsp" + "': No such file or directory\n"},
        // An empty name is still a comparison asked for, never a join.
        {{"--compare=", dir / "Game_split.nsp"}, 2, "quorvel-join: '' is not an .nsp file\n"},
        {{"--compare=", "-i", dir / "Game_split.nsp"},
         2,
         "quorvel-join: --compare takes no other mode\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ChildResult result = join(c.args);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.out << result.err;
        EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    }
    // No row may create anything; Game.nsp in particular must not appear.
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"Game_split.nsp", "notes.txt"}));
}

}  // namespace
}  // namespace quorvel
