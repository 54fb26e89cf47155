
/*
 * Splits patterned files into real temporary folders, joins them back, and compares the bytes, the
 * files left on disk and what the host was told. JoinRun carries a test: its constructor makes the
 * folder, a test then sets hooks, planned failures or a free space figure on its
 * WatchedFileSystem, and join() runs the job and its queued posts before the expectations read the
 * host. Snapshot records what lies on disk, so that a test can compare before and after or rebuild
 * a moment elsewhere. The hooks run in the middle of a job, which is how cancels, other programs
 * and full volumes are put at an exact step.
 */
#include "engine/Job.h"
#include "engine/OutputLayout.h"
#include "support/Files.h"
#include "support/ForeignLock.h"
#include "support/JobFixture.h"
#include "support/RecordingHost.h"
#include "support/SplitFolderFiles.h"
#include "support/TempDir.h"
#include "support/WatchedFileSystem.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

// The part length given to the hosts made here. Sizes below are built from it: 2 * S + 5 is 8197
// bytes, so parts 00 and 01 of 4096 bytes and part 02 of 5.
constexpr uint64_t S = 4096;
// A whole part is copied in four chunks, at offsets 0, 1024, 2048 and 3072, and a tail of 5 bytes
// in one. The hooks that wait for an offset and the failures that name the nth copyRange count on
// this, so a change here moves them to other parts.
constexpr int64_t kChunk = 1024;

// Everything a kill would leave: the file beside the folder, and the folder's parts.
struct Snapshot {
    // No value means that nothing has the file's name, which differs from a file of no bytes.
    std::optional<std::string> file;
    // Tells an empty folder from no folder, since both leave the parts empty. A join in place
    // treats an empty folder beside the file as work left to do.
    bool hasFolder = false;
    std::map<std::string, std::string> parts;
};

// Reads what lies on disk at this moment and changes nothing, so a hook may call it in the middle
// of a job.
Snapshot snapshotOf(const std::string& file, const std::string& folder)
{
    Snapshot snapshot;
    // The link is looked for first and recorded by its target's name, not by what it leads to. A
    // dangling link to "nowhere" becomes "a link to nowhere", so a job that removed or replaced it
    // would show as a difference.
    if (std::filesystem::is_symlink(file))
        snapshot.file = "a link to " + std::filesystem::read_symlink(file).string();
    else if (exists(file))
        snapshot.file = readFile(file);
    snapshot.hasFolder = exists(folder);
    if (snapshot.hasFolder) {
        for (const std::string& name : listFolder(folder))
            snapshot.parts[name] = readFile(folder + "/" + name);
    }
    return snapshot;
}

// Builds a recorded moment in a fresh place. The folder must not exist yet, or mkdir fails; that
// assertion leaves this function alone, so the caller goes on and fails at its own checks.
void restore(const Snapshot& snapshot, const std::string& file, const std::string& folder)
{
    if (snapshot.file)
        writeFile(file, *snapshot.file);
    if (snapshot.hasFolder) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (const auto& [name, bytes] : snapshot.parts)
            writeFile(folder + "/" + name, bytes);
    }
}

// Compares the bytes of the file and of each part, not times or owners, so a file rewritten with
// the same bytes counts as unchanged.
bool operator==(const Snapshot& a, const Snapshot& b)
{
    return a.file == b.file && a.hasFolder == b.hasFolder && a.parts == b.parts;
}

// A split folder of a patterned file, made by a split job, and a host to join it with.
struct JoinRun {
    // Writes the file, splits it with the given job and removes the file if it is still there, so
    // a join starts from the folder alone. With `under` a test chooses where the temporary folder
    // goes, such as a small volume.
    explicit JoinRun(uint64_t size, Job split = jobs::splitACopy, const std::string& under = "")
        : dir(under), original(patternBytes(size))
    {
        writeFile(path, original);
        RunLoopQueue splitQueue;
        // The split gets a queue and a host of its own, without the watched file system. The
        // history and the counts behind failCall therefore start at zero with the join: the first
        // "sync" is the join's first, not one of the split's.
        auto splitter = std::make_shared<RecordingHost>(splitQueue, S, kChunk);
        runJob(split, path, splitter);
        EXPECT_TRUE(splitter->completed) << ::testing::PrintToString(splitter->posted);
        ::unlink(path.c_str());
        // Stands in for the measured free space, so the outcome does not depend on the machine. 2
        // to the power of 40 is the 1099511627776 that the account tests expect to read.
        fileSystem.freeBytesFigure = uint64_t(1) << 40;
    }

    // Starts the job on the folder and then runs what it posted to the queue. Checks on the posts,
    // the status text or the joined file belong after this call. It can be called again on the
    // same host, whose recorded posts then add up.
    void join(Job job)
    {
        job(folder, host);
        host->runPosted();
    }
    Snapshot snapshot() const { return snapshotOf(path, folder); }

    // The order of these members matters: they are built from top to bottom, and the host is given
    // the queue and the file system, while both paths are made from the folder. Moving the host
    // above them would hand it objects not built yet.
    TempDir dir;
    WatchedFileSystem fileSystem;
    RunLoopQueue queue;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>(queue, S, kChunk,
                                                                          &fileSystem);
    std::string path = dir / "Title.nsp";
    std::string folder = dir / "Title_split.nsp";
    std::string original;
};

// The join stopped because the folder changed under it, and made no file.
void expectStoppedByAChange(const JoinRun& run)
{
    EXPECT_TRUE(run.host->joinedFile.empty());
    // With position 0, rfind matches at the start alone, so the status must open with this
    // sentence while whatever follows it, such as where the file lies now, is left open.
    EXPECT_EQ(run.host->statusText.rfind(
                  "The folder changed while it was being joined, so the join was stopped.", 0),
              0u)
        << run.host->statusText;
    EXPECT_FALSE(exists(run.path));
}

// Works on its own copy of the entries. The prefix is plain text: "copy " with its space drops the
// copies alone, while "sync" drops both the "sync" and the "syncDirectory" entries.
std::vector<std::string> without(std::vector<std::string> entries, const std::string& prefix)
{
    std::erase_if(entries, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    return entries;
}

TEST(Join, RoundTripsByteForByte)
{
    // One whole part, a last part of a single byte, two whole parts with no tail, a short tail,
    // and five parts: the lengths at which the number of parts or the size of the last one
    // changes.
    for (uint64_t size : {S, S + 1, 2 * S, 2 * S + 5, 4 * S + 3}) {
        SCOPED_TRACE("size " + std::to_string(size));
        for (Job split : {jobs::splitACopy, jobs::splitInPlace}) {
            JoinRun copy(size, split);
            const Snapshot parts = copy.snapshot();
            copy.join(jobs::joinACopy);
            ASSERT_EQ(copy.host->joinedFile, copy.path)
                << ::testing::PrintToString(copy.host->posted);
            EXPECT_EQ(readFile(copy.path), copy.original);
            // The joined file is the one difference a join a copy may make, so it is taken out
            // before the folder is compared with what it was.
            Snapshot after = copy.snapshot();
            after.file.reset();
            EXPECT_TRUE(after == parts) << "join a copy leaves the folder as it was";
            EXPECT_EQ(listFolder(copy.dir.path()),
                      (std::vector<std::string>{"Title.nsp", "Title_split.nsp"}));

            // A second folder is made for the join in place, because that join uses up the folder
            // it is given.
            JoinRun inPlace(size, split);
            inPlace.join(jobs::joinInPlace);
            ASSERT_EQ(inPlace.host->joinedFile, inPlace.path)
                << ::testing::PrintToString(inPlace.host->posted);
            EXPECT_EQ(readFile(inPlace.path), inPlace.original);
            EXPECT_EQ(listFolder(inPlace.dir.path()), std::vector<std::string>{"Title.nsp"});
            EXPECT_EQ(inPlace.host->statusText, "Join completed!");
        }
    }
}

// The two joins count differently: for three parts a copy tells 1/3 to 3/3, while a join in place
// tells 1/2 and 2/2, since "00" is never appended to anything.
TEST(Join, TheAccountAndTheStatusPosts)
{
    JoinRun copy(2 * S + 5);
    copy.join(jobs::joinACopy);
    const std::vector<std::string> copyPosts = {"showStatus: Joining part 1/3",
                                                "showStatus: Joining part 2/3",
                                                "showStatus: Joining part 3/3",
                                                "showJoinCompleted: " + copy.path};
    EXPECT_EQ(copy.host->posted, copyPosts);
    const std::vector<std::string> copyLines = {"'" + copy.folder + "': 3 parts, complete",
                                                std::to_string(2 * S + 5),
                                                "free space: 1099511627776",
                                                "Joining 3 parts into '" + copy.path + "'...",
                                                "",
                                                "Part 00 joined",
                                                "Part 01 joined",
                                                "Part 02 joined"};
    auto lines = copy.host->lines();
    // Cuts the account to the lines whose text is fixed, so later lines are not compared here. A
    // shorter account would be padded with empty lines and still fail, as the last expected line
    // is not empty. The closing line is then read from a fresh copy of the account.
    lines.resize(copyLines.size());
    EXPECT_EQ(lines, copyLines);
    EXPECT_EQ(copy.host->lines().back(), "Join completed!");

    JoinRun inPlace(2 * S + 5);
    inPlace.join(jobs::joinInPlace);
    const std::vector<std::string> inPlacePosts = {"showStatus: Appending part 01 (1/2)",
                                                   "showStatus: Appending part 02 (2/2)",
                                                   "showJoinCompleted: " + inPlace.path};
    EXPECT_EQ(inPlace.host->posted, inPlacePosts);
    const std::vector<std::string> inPlaceLines = {"'" + inPlace.folder + "': 3 parts, complete",
                                                   std::to_string(2 * S + 5),
                                                   "free space: 1099511627776",
                                                   "Appending 2 parts onto '00', which becomes '" +
                                                       inPlace.path + "'...",
                                                   "",
                                                   "Part 01 appended to '00' and removed",
                                                   "Part 02 appended to '00' and removed"};
    lines = inPlace.host->lines();
    lines.resize(inPlaceLines.size());
    EXPECT_EQ(lines, inPlaceLines);
}

// The total is the bytes that have to move, not the length of the file: for 8197 bytes a join in
// place moves 4096 + 5 = 4101, and a join a copy moves them all.
TEST(Join, ProgressCountsTheBytesMoved)
{
    JoinRun inPlace(2 * S + 5);
    inPlace.join(jobs::joinInPlace);
    EXPECT_EQ(inPlace.host->nspProgressValue().totalUnitCount(), int64_t(S + 5)) << "00 stays";
    EXPECT_EQ(inPlace.host->nspProgressValue().completedUnitCount(), int64_t(S + 5));
    EXPECT_EQ(inPlace.host->partProgressValue().totalUnitCount(), 5);

    JoinRun copy(2 * S + 5);
    // The part's total and completed units as they stand just before each chunk is copied. Part 00
    // gives {4096, 0} first, and part 02 fits one chunk, so the last entry is {5, 0}: the count
    // went back to zero for the new part.
    std::vector<std::pair<int64_t, int64_t>> partTotals;
    copy.fileSystem.beforeCopy = [&](const File&, uint64_t) {
        partTotals.emplace_back(copy.host->partProgressValue().totalUnitCount(),
                                copy.host->partProgressValue().completedUnitCount());
    };
    copy.join(jobs::joinACopy);
    EXPECT_EQ(copy.host->nspProgressValue().totalUnitCount(), int64_t(2 * S + 5));
    EXPECT_EQ(copy.host->nspProgressValue().completedUnitCount(), int64_t(2 * S + 5));
    // This comes after the checks of the totals, which hold however the bytes were moved. It must
    // stay before front() and back(), which may not be called on an empty vector.
    if (partTotals.empty())
        GTEST_SKIP() << "the test folder's file system shares extents instead of copying";
    EXPECT_EQ(partTotals.front(), (std::pair<int64_t, int64_t>{S, 0}));
    EXPECT_EQ(partTotals.back(), (std::pair<int64_t, int64_t>{5, 0}));
}

// "00" holds each part on stable storage before the part goes, and the rename and the
// removal of the folder are made durable.
TEST(Join, EachStepIsDurableBeforeTheNextDependsOnIt)
{
    JoinRun inPlace(2 * S + 5);
    inPlace.join(jobs::joinInPlace);
    ASSERT_FALSE(inPlace.host->joinedFile.empty());
    const std::string f = inPlace.folder;
    // Each removal waits for the sync of "00", since a power cut between them could otherwise lose
    // both copies of the part. The last rename changes two folders, so both are synced, the parent
    // first: the file's new name is on storage before the loss of the old one. Only then is the
    // empty folder removed, and the parent synced once more for that.
    const std::vector<std::string> inPlaceSteps = {
        "sync " + f + "/00",
        "remove " + f + "/01",
        "syncDirectory " + f,
        "sync " + f + "/00",
        "remove " + f + "/02",
        "syncDirectory " + f,
        "move " + f + "/00 " + inPlace.path,
        "syncDirectory " + inPlace.dir.path(),
        "syncDirectory " + f,
        "removeEmptyFolder " + f,
        "syncDirectory " + inPlace.dir.path(),
    };
    // The copies are left out because their number follows the chunk size and not the order tested
    // here.
    EXPECT_EQ(without(inPlace.fileSystem.history(), "copy "), inPlaceSteps);

    // The joined file has no name until it is whole; where the file system has no such
    // files (FUSE, FAT), a temporary name that the rename never lets replace anything.
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed file" : "temporary name");
        JoinRun copy(2 * S + 5);
        copy.fileSystem.withoutUnnamedFiles = !unnamedFiles;
        copy.join(jobs::joinACopy);
        // The temporary name ends in the number of the process that joins. The job runs inside the
        // test's process, so getpid() gives the same number.
        const std::string temporary = copy.path + ".joining-" + std::to_string(::getpid());
        // Both ways share one order: the bytes are synced first, then the name is given by a link
        // or a move, then the parent folder is synced. An unnamed file appears in the history
        // under the name it is going to get, so its sync reads "sync" and the target's path.
        const std::vector<std::string> copySteps =
            unnamedFiles ? std::vector<std::string>{"sync " + copy.path, "link " + copy.path,
                                                    "syncDirectory " + copy.dir.path()}
                         : std::vector<std::string>{
                               "create " + temporary,
                               "sync " + temporary,
                               "move " + temporary + " " + copy.path,
                               "syncDirectory " + copy.dir.path(),
                           };
        EXPECT_EQ(without(copy.fileSystem.history(), "copy "), copySteps);
        EXPECT_EQ(readFile(copy.path), copy.original);
    }
}

// The claim behind the job and the model, walked through: at every moment of a split in
// place and of the join in place after it, the folder holds the file by the model, or the
// file lies whole beside it. A kill at any of those moments leaves a folder that both
// joins, run again, make the original of.
TEST(Join, EveryMomentOfASplitOrAJoinInPlaceJoinsBack)
{
    for (uint64_t size : {S, S + 1, 2 * S, 2 * S + 5, 3 * S + 7}) {
        SCOPED_TRACE("size " + std::to_string(size));
        // Kept outside the block below, as the folder the moments were taken in goes at its end.
        // They are replayed later in new folders.
        std::vector<Snapshot> moments;
        {
            TempDir dir;
            const std::string path = dir / "Title.nsp";
            const std::string folder = dir / "Title_split.nsp";
            const std::string original = patternBytes(size);
            writeFile(path, original);
            WatchedFileSystem fileSystem;
            fileSystem.freeBytesFigure = uint64_t(1) << 40;
            // Runs at each change that the split, and then the join, makes to the disk. While the
            // file has its own name it must be whole; otherwise the folder is the one place that
            // holds its bytes, and the model must read them back. The snapshot is taken before the
            // checks, so a moment that fails them is replayed too.
            fileSystem.changed = [&](const std::string& change) {
                moments.push_back(snapshotOf(path, folder));
                if (exists(path)) {
                    EXPECT_EQ(readFile(path), original) << change;
                    return;
                }
                const SplitFolder model = modelOf(folder, S);
                ASSERT_TRUE(model.isSplitFolder()) << change << ": " << model.problem;
                EXPECT_EQ(bytesOf(model), original) << change;
            };
            RunLoopQueue queue;
            auto host = std::make_shared<RecordingHost>(queue, S, kChunk, &fileSystem);
            runJob(jobs::splitInPlace, path, host);
            ASSERT_TRUE(host->completed);
            // The join goes through the same host and file system as the split, so the moments of
            // both jobs form one sequence.
            quorvel::runJob({JobKind::joinInPlace, folder, {}, false, {}}, host);
            host->runPosted();
            ASSERT_EQ(host->joinedFile, path) << ::testing::PrintToString(host->posted);
        }
        // Counts the joins replayed. Without it, a hook that was never called would leave no
        // moments, and the loop below would pass without testing anything.
        int joined = 0;
        for (size_t m = 0; m < moments.size(); ++m) {
            const Snapshot& moment = moments[m];
            // With no folder there is nothing to give to a join; the hook has already checked that
            // the file was whole at that moment.
            if (!moment.hasFolder)
                continue;
            SCOPED_TRACE("moment " + std::to_string(m));
            const std::string original = patternBytes(size);
            for (Job job : {jobs::joinInPlace, jobs::joinACopy}) {
                const bool inPlace = job == jobs::joinInPlace;
                // Join a copy has nothing to do where the file is whole already.
                if (!inPlace && moment.file)
                    continue;
                TempDir dir;
                restore(moment, dir / "Title.nsp", dir / "Title_split.nsp");
                RunLoopQueue queue;
                auto host = std::make_shared<RecordingHost>(queue, S, kChunk);
                job(dir / "Title_split.nsp", host);
                host->runPosted();
                ASSERT_EQ(host->joinedFile, dir / "Title.nsp")
                    << (inPlace ? "in place " : "copy ") << ::testing::PrintToString(host->posted);
                EXPECT_EQ(readFile(dir / "Title.nsp"), original);
                // A join in place must have removed the folder, and a join a copy must have left
                // it.
                EXPECT_EQ(exists(dir / "Title_split.nsp"), !inPlace);
                ++joined;
            }
        }
        // Even a file of one part passes through several states on the way and back.
        EXPECT_GE(joined, 6);
    }
}

// Each refusal is told and touches nothing: the folder, the file name beside it and the
// folder that holds them are as they were.
TEST(Join, RefusesWhatItCannotJoinAndTouchesNothing)
{
    struct Case {
        const char* name;
        // Changes the folder, or what lies around it, after the split and before the join. What it
        // leaves is then the state that the refused join must not touch.
        std::function<void(JoinRun&)> arrange;
        const char* status;  // the start of the status line
    };
    const Case cases[] = {
        {"a gap", [](JoinRun& r) { ::unlink(partPath(r.folder, 1).c_str()); },
         "This is not a split folder: part 01 is missing, but part 02 follows it. Nothing was "
         "joined."},
        {"a part longer than a part",
         [](JoinRun& r) { writeFile(partPath(r.folder, 1), patternBytes(S + 1)); },
         "This is not a split folder: part 01 is 4097 bytes long, longer than one part"},
        {"a foreign file", [](JoinRun& r) { writeFile(r.folder + "/readme.txt", "mine"); },
         "This is not a split folder: 'readme.txt' is not a part."},
        {"a link as a part",
         [](JoinRun& r) {
             // As long as the part it replaces, 5 bytes, so the length gives no reason to refuse.
             // Only the fact that it is a link does.
             writeFile(r.dir / "elsewhere", patternBytes(5));
             ::unlink(partPath(r.folder, 2).c_str());
             ASSERT_EQ(::symlink((r.dir / "elsewhere").c_str(), partPath(r.folder, 2).c_str()), 0);
         },
         "This is not a split folder: part '02' is a link."},
        {"the file's name taken", [](JoinRun& r) { writeFile(r.path, "another file"); },
         "already exists, and a join never replaces a file. Nothing was joined."},
        {"the file's name taken by a dangling link",
         [](JoinRun& r) { ASSERT_EQ(::symlink("nowhere", r.path.c_str()), 0); },
         "already exists, and a join never replaces a file. Nothing was joined."},
        {"too little space for a copy",
         [](JoinRun& r) { r.fileSystem.freeBytesFigure = 2 * S + 4; },
         "Not enough free space to join a copy: it needs 8197 bytes free for the file, and 8196 "
         "are."},
    };
    for (const Case& c : cases) {
        for (Job job : {jobs::joinACopy, jobs::joinInPlace}) {
            const bool inPlace = job == jobs::joinInPlace;
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", copy"));
            JoinRun run(2 * S + 5);
            c.arrange(run);
            // Taken after the arrangement, so the gap, the foreign file or the link belongs to
            // what must stay as it is.
            const Snapshot before = run.snapshot();
            const auto beside = listFolder(run.dir.path());
            run.join(job);
            // The same free space answers the two joins differently: 8196 bytes are one too few
            // for a copy of 8197, but more than the 4096 of the largest append. The join in place
            // must therefore succeed here.
            const bool spaceCase = std::string(c.name) == "too little space for a copy";
            if (spaceCase && inPlace) {
                EXPECT_EQ(run.host->joinedFile, run.path)
                    << "in place needs one part, not the file";
                continue;
            }
            // A single post means the refusal came before any part was announced.
            ASSERT_EQ(run.host->posted.size(), 1u) << ::testing::PrintToString(run.host->posted);
            // Searched for anywhere in the post, because each post starts with "showStatus: " and
            // some of these texts come after the path they speak of.
            EXPECT_NE(run.host->posted[0].find(c.status), std::string::npos) << run.host->posted[0];
            EXPECT_TRUE(run.host->joinedFile.empty());
            EXPECT_TRUE(run.snapshot() == before);
            EXPECT_EQ(listFolder(run.dir.path()), beside);
            // Once the syncs are dropped the history must be empty: a refused join creates,
            // copies, moves and removes nothing.
            EXPECT_EQ(without(run.fileSystem.history(), "sync"), std::vector<std::string>{});
        }
    }
}

TEST(Join, AFolderNotNamedAsASplitFolderIsRefused)
{
    JoinRun run(2 * S + 5);
    const std::string renamed = run.dir / "Title parts";
    ASSERT_EQ(::rename(run.folder.c_str(), renamed.c_str()), 0);
    // Both joins use one host and the posts are not cleared between them, so the refusal is
    // expected twice.
    for (Job job : {jobs::joinACopy, jobs::joinInPlace}) {
        job(renamed, run.host);
        run.host->runPosted();
    }
    const std::string refusal = "showStatus: This is not a split folder: its name does not end in "
                                "'_split.nsp'. Nothing was joined.";
    EXPECT_EQ(run.host->posted, (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(listFolder(run.dir.path()), std::vector<std::string>{"Title parts"});
    EXPECT_EQ(listFolder(renamed).size(), 3u);
}

// A split in place resuming, or another join, holds the folder: nothing is read or moved.
TEST(Join, AFolderHeldByAnotherJobIsRefusedAndNothingIsTouched)
{
    JoinRun run(2 * S + 5, jobs::splitInPlace);
    const Snapshot before = run.snapshot();
    // Holds the folder until the test ends, so all three jobs below meet the same lock.
    ForeignLock lock(run.folder);
    for (Job job : {jobs::joinACopy, jobs::joinInPlace, jobs::resumeSplit}) {
        // The host is shared by the three jobs. Clearing its posts lets the count of one below
        // speak for the current job alone.
        run.host->posted.clear();
        job(run.folder, run.host);
        run.host->runPosted();
        ASSERT_EQ(run.host->posted.size(), 1u) << ::testing::PrintToString(run.host->posted);
        EXPECT_NE(run.host->posted[0].find("'Title_split.nsp' is being split by another Quorvel"),
                  std::string::npos)
            << run.host->posted[0];
    }
    const Snapshot after = run.snapshot();
    EXPECT_EQ(after.file, before.file);
    EXPECT_EQ(after.parts, before.parts);
}

// A join a copy killed before its rename leaves its temporary file; the next join of the
// folder removes it, and leaves alone what only looks like one.
TEST(JoinACopy, RemovesWhatAJoinThatWasKilledLeft)
{
    JoinRun run(2 * S + 5);
    // The form a stopped join leaves: the file's name, ".joining-" and a number. The names written
    // below each break it in one way: no number, a letter after the number, and the name of
    // another file.
    const std::string dead = run.path + ".joining-4242";
    writeFile(dead, "half a file");
    for (const char* name : {"Title.nsp.joining-", "Title.nsp.joining-42x", "Other.nsp.joining-7"})
        writeFile(run.dir / name, "not a join's");
    run.join(jobs::joinACopy);
    EXPECT_EQ(run.host->joinedFile, run.path) << ::testing::PrintToString(run.host->posted);
    EXPECT_EQ(readFile(run.path), run.original);
    EXPECT_FALSE(exists(dead));
    EXPECT_EQ(listFolder(run.dir.path()),
              (std::vector<std::string>{"Other.nsp.joining-7", "Title.nsp", "Title.nsp.joining-",
                                        "Title.nsp.joining-42x", "Title_split.nsp"}));
    const std::vector<std::string> lines = run.host->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Removed '" + dead + "', left by a join that was stopped"),
              lines.end());
}

// A name that fits has room for its join: the file has no name until it is whole, or,
// where the file system has no such files, a temporary name cut to fit, which a later
// join still knows as a stopped join's.
TEST(JoinACopy, ALongNameThatFitsIsJoined)
{
    // The folder's name takes 240 + 10 = 250 bytes and the file's 244, and both fit in NAME_MAX,
    // which is 255. With the 13 bytes of ".joining-4242" the temporary name would need 257, so it
    // has to be cut.
    const std::string stem(240, 'L');
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed file" : "temporary name");
        JoinRun run(2 * S + 5);
        run.fileSystem.withoutUnnamedFiles = !unnamedFiles;
        const std::string folder = run.dir / (stem + "_split.nsp");
        ASSERT_EQ(::rename(run.folder.c_str(), folder.c_str()), 0);
        const std::string target = run.dir / (stem + ".nsp");
        const std::string suffix = ".joining-4242";
        // The file's name is cut to 255 - 13 = 242 bytes, the 240 letters and ".n", and the suffix
        // stays whole. The suffix is what marks the file as a join's, so the cut takes from the
        // name before it.
        const std::string dead = run.dir / (stem + ".nsp").substr(0, NAME_MAX - suffix.size()) +
                                 suffix;
        writeFile(dead, "half a file");
        quorvel::runJob({JobKind::joinACopy, folder, {}, false, {}}, run.host);
        run.host->runPosted();
        EXPECT_EQ(run.host->joinedFile, target) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(readFile(target), run.original);
        EXPECT_EQ(listFolder(run.dir.path()),
                  (std::vector<std::string>{stem + ".nsp", stem + "_split.nsp"}));
    }
}

// A verified join reads every part's bytes back from the file it built, once they are
// durable and before they take the file's name or the part goes; bytes that come back
// otherwise end it, and the folder still holds the file.
TEST(Join, AVerifiedJoinReadsEachPartBackAndStopsAtOtherBytes)
{
    struct Case {
        const char* name;
        Job job;
        // For a join a copy this is the final name, under which the file being built is known even
        // before it has that name. For a join in place it is "00", which grows into the file.
        std::string joined;  // the file read back, relative to the folder's parent
    };
    const Case cases[] = {
        {"copy", jobs::verifiedJoinACopy, "Title.nsp"},
        {"in place", jobs::verifiedJoinInPlace, "Title_split.nsp/00"},
    };
    const uint64_t size = 2 * S + 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoinRun clean(size);
        // Reads are sorted by the file they come from: readBack counts those from the file being
        // built, partsRead those from anything else. The bytes moved by the copy itself do not
        // pass through this hook, so a partsRead of zero means the check did not open the parts
        // for a second reading.
        uint64_t readBack = 0;
        uint64_t partsRead = 0;
        clean.fileSystem.afterRead = [&](const File& file, uint64_t, std::span<char> bytes) {
            if (file.path() == clean.dir / c.joined)
                readBack += bytes.size();
            else
                partsRead += bytes.size();
        };
        clean.join(c.job);
        EXPECT_EQ(clean.host->joinedFile, clean.path)
            << ::testing::PrintToString(clean.host->posted);
        EXPECT_EQ(readFile(clean.path), clean.original);
        // 8197 - 4096 = 4101 bytes, parts 01 and 02. This is a lower bound because both joins
        // share it: a join in place appends nothing for "00", while a copy has that part to read
        // back as well.
        EXPECT_GE(readBack, size - S) << "every appended byte, at least";
        EXPECT_EQ(partsRead, 0u) << "the parts are read once, by the copy";
        const auto lines = clean.host->lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Part 02 verified"), lines.end());

        // One byte of part 02 comes back otherwise from the file being built.
        JoinRun failing(size);
        const Snapshot before = failing.snapshot();
        // Byte 8195 of the file, the fourth of the five bytes of part 02. The first two parts pass
        // their check, and the failure must name part 02 and this offset.
        const uint64_t at = 2 * S + 3;
        failing.fileSystem.afterRead = [&](const File& file, uint64_t offset,
                                           std::span<char> bytes) {
            // Flips one bit in the buffer that was read, when the slice read covers the offset.
            // The file on disk keeps the right bytes, which is why the folder can still be joined
            // afterwards.
            if (file.path() == failing.dir / c.joined && offset <= at && at < offset + bytes.size())
                bytes[at - offset] ^= 0x20;
        };
        failing.join(c.job);
        EXPECT_TRUE(failing.host->joinedFile.empty());
        ASSERT_EQ(failing.host->errors.size(), 1u)
            << ::testing::PrintToString(failing.host->posted);
        EXPECT_NE(failing.host->statusText.find(
                      "Part 02 did not read back as it was written into the joined file: the "
                      "first byte that differs is at offset " +
                      std::to_string(at) + " of the joined file."),
                  std::string::npos)
            << failing.host->statusText;
        EXPECT_FALSE(exists(failing.path));
        EXPECT_EQ(listFolder(failing.dir.path()), std::vector<std::string>{"Title_split.nsp"});
        if (c.job == jobs::verifiedJoinACopy) {
            EXPECT_EQ(failing.snapshot().parts, before.parts);
        } else {
            // The new host has no watched file system, so the hook that alters the bytes does not
            // reach this second join.
            failing.host = std::make_shared<RecordingHost>(failing.queue, S, kChunk);
            failing.join(jobs::joinInPlace);
            EXPECT_EQ(readFile(failing.path), failing.original) << "the folder still held the file";
        }
    }
}

TEST(JoinInPlace, NeedsFreeSpaceOfItsLargestAppendOnly)
{
    // Exactly 4096 free bytes are enough and 4095 are not. The two appends together come to 4101
    // bytes, but each part is removed before the next is appended, so the room for one part is
    // used again.
    for (uint64_t shortBy : {0, 1}) {
        JoinRun run(2 * S + 5);
        run.fileSystem.freeBytesFigure = S - shortBy;
        run.join(jobs::joinInPlace);
        if (shortBy == 0) {
            EXPECT_EQ(readFile(run.path), run.original);
            continue;
        }
        EXPECT_EQ(run.host->statusText,
                  "Not enough free space to join in place: it needs 4096 bytes "
                  "free for the largest part, and 4095 are. Nothing was joined.");
        EXPECT_EQ(listFolder(run.folder).size(), 3u);
    }
}

// Another name of "00" would grow into the whole file; a join a copy leaves it alone.
TEST(JoinInPlace, RefusesA00WithOtherNamesWhichJoinACopyLeavesAlone)
{
    JoinRun run(2 * S + 5);
    const std::string other = run.dir / "mine";
    // A hard link is a second name for the same file, so what is appended to "00" would show under
    // "mine" too.
    ASSERT_EQ(::link((run.folder + "/00").c_str(), other.c_str()), 0);
    const Snapshot before = run.snapshot();
    run.join(jobs::joinInPlace);
    ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
    EXPECT_NE(run.host->statusText.find("'00' in 'Title_split.nsp' has other names (hard links)"),
              std::string::npos)
        << run.host->statusText;
    EXPECT_EQ(run.snapshot().parts, before.parts);
    EXPECT_EQ(fileSize(other), S);

    // The same folder is then joined as a copy, which only reads "00", so its other name does not
    // matter and keeps its 4096 bytes.
    run.join(jobs::joinACopy);
    EXPECT_EQ(readFile(run.path), run.original);
    EXPECT_EQ(fileSize(other), S);
}

TEST(JoinInPlace, AnEmptyFolderBesideTheJoinedFileIsAllThatIsLeftToRemove)
{
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "Title_split.nsp").c_str(), 0755), 0);
    RunLoopQueue queue;
    auto host = std::make_shared<RecordingHost>(queue, S, kChunk);
    quorvel::runJob({JobKind::joinInPlace, dir / "Title_split.nsp", {}, false, {}}, host);
    host->runPosted();
    EXPECT_EQ(host->posted.back(),
              "showStatus: This is not a split folder: it holds no part '00'. Nothing was joined.")
        << "without the file beside it, an empty folder is no join to finish";

    // Six bytes that were never split are enough: with an empty folder beside the file, the join
    // removes the folder and leaves the file's content as it is.
    writeFile(dir / "Title.nsp", "joined");
    quorvel::runJob({JobKind::joinInPlace, dir / "Title_split.nsp", {}, false, {}}, host);
    host->runPosted();
    EXPECT_EQ(host->joinedFile, dir / "Title.nsp");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"Title.nsp"});
    EXPECT_EQ(readFile(dir / "Title.nsp"), "joined");

    // A folder at a split in place's new name that holds anything is not the split's: only
    // the empty folder goes, and it is not told as a split's.
    const std::string whole = patternBytes(S + 5);
    writeFile(dir / "Title.nsp", whole);
    ASSERT_EQ(::mkdir((dir / "Title_split.nsp").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "Title_split.nsp.new").c_str(), 0755), 0);
    writeFile(dir / "Title_split.nsp.new/mine", "mine");
    // A new host, so the lines searched below come from this join alone.
    auto again = std::make_shared<RecordingHost>(queue, S, kChunk);
    quorvel::runJob({JobKind::joinInPlace, dir / "Title_split.nsp", {}, false, {}}, again);
    again->runPosted();
    EXPECT_EQ(again->joinedFile, dir / "Title.nsp") << ::testing::PrintToString(again->posted);
    for (const std::string& line : again->lines())
        EXPECT_EQ(line.find("reserved"), std::string::npos) << line;
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"Title.nsp", "Title_split.nsp.new"}));
    EXPECT_EQ(readFile(dir / "Title_split.nsp.new/mine"), "mine");
    EXPECT_EQ(readFile(dir / "Title.nsp"), whole);
}

// Also while a verified join's read-back waits beside the copy for the part's slices.
TEST(JoinACopy, ACancelRemovesTheTemporaryFileAndLeavesTheFolder)
{
    for (Job job : {jobs::joinACopy, jobs::verifiedJoinACopy}) {
        SCOPED_TRACE(job.verify ? "verified" : "not verified");
        JoinRun run(3 * S + 5);
        const Snapshot before = run.snapshot();
        // Cancels before the third chunk of the first part, when 2048 bytes already lie in the
        // file being built. There is something to clean up, and still no whole part.
        run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
            if (offset == 2 * kChunk)
                run.host->cancellation().cancel();
        };
        run.join(job);
        EXPECT_TRUE(run.host->joinedFile.empty());
        EXPECT_EQ(run.host->statusText, "Join cancelled. Nothing was joined; the parts are as "
                                        "they were in '" +
                                            run.folder + "'.");
        EXPECT_TRUE(run.snapshot() == before);
        EXPECT_EQ(listFolder(run.dir.path()), std::vector<std::string>{"Title_split.nsp"});
    }
}

TEST(JoinInPlace, ACancelStopsBetweenAppendsAndTheSameJobFinishesLater)
{
    for (Job job : {jobs::joinInPlace, jobs::verifiedJoinInPlace}) {
        SCOPED_TRACE(job.verify ? "verified" : "not verified");
        JoinRun run(3 * S + 5);
        const std::string moved = run.folder + "/00";
        // Cancels inside part 02, once its first chunk is in "00". By then part 01 has been
        // appended and removed, so the job has to cut "00" back from a partly appended part to 2 *
        // S = 8192 bytes.
        run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
            if (in.path() == partPath(run.folder, 2) && offset == kChunk)
                run.host->cancellation().cancel();
        };
        run.join(job);
        EXPECT_TRUE(run.host->joinedFile.empty());
        EXPECT_EQ(run.host->statusText, "Join cancelled. The file lies in '" + run.folder +
                                            "' as '00', followed by parts 02 and 03.");
        EXPECT_EQ(fileSize(moved), 2 * S) << "the unfinished append of part 02 was taken back";
        EXPECT_EQ(listFolder(run.folder), (std::vector<std::string>{"00", "02", "03"}));
        // A "00" of two parts followed by 02 and 03 still counts as a split folder, which is what
        // lets the same job go on from here.
        EXPECT_EQ(bytesOf(modelOf(run.folder, S)), run.original);

        // The next run has a token of its own.
        run.fileSystem.beforeCopy = nullptr;
        // The hook had to go first, or part 02 would cancel this run at the same chunk again.
        run.join(job);
        EXPECT_EQ(run.host->joinedFile, run.path);
        EXPECT_EQ(readFile(run.path), run.original);
    }
}

// Failures of the system, made real or injected where the kernel cannot make them: each
// is told, nothing the folder holds is lost, and a join a copy leaves no temporary file.
TEST(Join, FailuresLoseNothing)
{
    struct Case {
        const char* name;
        Job job;
        std::function<void(JoinRun&)> arrange;
        const char* status;
    };
    // The numbers count calls of one kind within the join. The second "open.read" opens part 01.
    // The sixth "copyRange" is the second chunk of part 02, after four for part 01. In place, the
    // second "sync" is the one that follows part 02, and the first "removeIn" removes part 01.
    const Case cases[] = {
        {"copy: a part not readable", jobs::joinACopy,
         [](JoinRun& r) { r.fileSystem.failCall("open.read", 2, EIO); },
         "Part 01 could not be read: Input/output error."},
        {"copy: the joined file not saved", jobs::joinACopy,
         [](JoinRun& r) { r.fileSystem.failCall("sync", 1, EIO); },
         "The joined file could not be saved: Input/output error."},
        {"copy: the temporary file not created", jobs::joinACopy,
         [](JoinRun& r) { r.fileSystem.failCall("createUnnamedFileIn", 1, EACCES); },
         "The joined file could not be created: Permission denied."},
        {"copy: the name taken by another program at the end", jobs::joinACopy,
         [](JoinRun& r) {
             // The name is taken during the first copy, after the check at the start has found it
             // free. This tests the last step, which must give the file its name without replacing
             // what is there.
             r.fileSystem.beforeCopy = [&r](const File&, uint64_t) {
                 if (!exists(r.path))
                     writeFile(r.path, "theirs");
             };
         },
         "already exists, and a join never replaces a file."},
        {"in place: a write fails", jobs::joinInPlace,
         [](JoinRun& r) { r.fileSystem.failCall("copyRange", 6, ENOSPC); },
         "Part 02 could not be written into '00': No space left on device. The file lies in"},
        {"in place: \"00\" not saved", jobs::joinInPlace,
         [](JoinRun& r) { r.fileSystem.failCall("sync", 2, EIO); },
         "Part 02 could not be written into '00': Input/output error. The file lies in"},
        {"in place: a part not removed", jobs::joinInPlace,
         [](JoinRun& r) { r.fileSystem.failCall("removeIn", 1, EIO); },
         "Part 01 was joined, but could not be removed: Input/output error. The file lies in"},
        {"in place: the name taken by another program at the end", jobs::joinInPlace,
         [](JoinRun& r) {
             // Here the whole file already lies in "00" when the rename is refused, so the folder
             // is what still holds it.
             r.fileSystem.beforeCopy = [&r](const File&, uint64_t) {
                 if (!exists(r.path))
                     writeFile(r.path, "theirs");
             };
         },
         "already exists, and a join never replaces a file."},
        {"in place: the folder not removable at the end", jobs::joinInPlace,
         [](JoinRun& r) { r.fileSystem.failCall("removeEmptyFolder", 1, EBUSY); },
         "but its empty folder could not be removed: Device or resource busy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoinRun run(3 * S + 5);
        c.arrange(run);
        run.join(c.job);
        ASSERT_EQ(run.host->posted.size() > 0, true);
        const std::string& last = run.host->posted.back();
        EXPECT_NE(last.find(c.status), std::string::npos) << last;
        EXPECT_TRUE(run.host->joinedFile.empty());
        for (const std::string& name : listFolder(run.dir.path()))
            EXPECT_EQ(name.find(".joining-"), std::string::npos) << name;
        // The folder is asked first, because in the cases where the name was taken the file beside
        // it is the other program's. The second branch is for the folder that could not be removed
        // at the end: it is empty, and the file has its name already.
        if (exists(run.folder) && modelOf(run.folder, S).isSplitFolder()) {
            EXPECT_EQ(bytesOf(modelOf(run.folder, S)), run.original);
        } else {
            EXPECT_EQ(readFile(run.path), run.original) << "joined, only the folder is left";
        }
    }
}

TEST(Join, AFailedWriteMadeRealByAFileSizeLimit)
{
    JoinRun copy(3 * S + 5);
    const Snapshot before = copy.snapshot();
    {
        // The limit is 8292 bytes. Parts 00 and 01 end at 8192 and fit; part 02 would end at
        // 12288, so its write fails partway. The block ends the limit before the test reads and
        // writes files of its own.
        FileSizeLimit limit(2 * S + 100);
        copy.join(jobs::joinACopy);
    }
    ASSERT_EQ(copy.host->errors.size(), 1u);
    EXPECT_EQ(copy.host->errors[0].code(), EFBIG);
    EXPECT_EQ(copy.host->statusText,
              "Part 02 could not be written into the joined file: File too large.");
    EXPECT_TRUE(copy.snapshot() == before);
    EXPECT_EQ(listFolder(copy.dir.path()), std::vector<std::string>{"Title_split.nsp"});

    JoinRun inPlace(3 * S + 5);
    {
        // The same figure stops the append of part 02: "00" has grown to 8192 bytes with part 01
        // and cannot take another 4096.
        FileSizeLimit limit(2 * S + 100);
        inPlace.join(jobs::joinInPlace);
    }
    ASSERT_EQ(inPlace.host->errors.size(), 1u);
    EXPECT_EQ(inPlace.host->errors[0].code(), EFBIG);
    EXPECT_EQ(inPlace.host->statusText,
              "Part 02 could not be written into '00': File too large. The file lies in '" +
                  inPlace.folder + "' as '00', followed by parts 02 and 03.");
    EXPECT_EQ(fileSize(inPlace.folder + "/00"), 2 * S) << "the partial append was taken back";
    EXPECT_EQ(bytesOf(modelOf(inPlace.folder, S)), inPlace.original);
}

// Another program removes a later part while the join reads an earlier one: the join
// stops when it comes to it, and what it did until then still holds the file's bytes.
TEST(Join, APartRemovedByAnotherProgramMidJoinStopsIt)
{
    for (Job job : {jobs::joinACopy, jobs::joinInPlace}) {
        const bool inPlace = job == jobs::joinInPlace;
        SCOPED_TRACE(inPlace ? "in place" : "copy");
        JoinRun run(3 * S + 5);
        const std::string third = partPath(run.folder, 3);
        // Removes part 03 at the first chunk copied, well before its turn. Finding the parts in
        // place at the start is therefore not enough; the join has to notice when it opens this
        // one.
        run.fileSystem.beforeCopy = [&](const File&, uint64_t) {
            if (exists(third))
                ::unlink(third.c_str());
        };
        run.join(job);
        EXPECT_TRUE(run.host->joinedFile.empty());
        EXPECT_EQ(
            run.host->statusText.rfind("Part 03 could not be read: No such file or directory.", 0),
            0u)
            << run.host->statusText;
        EXPECT_FALSE(exists(run.path));
        const std::string joined = readFile(run.folder + "/00");
        // Compares as many bytes as "00" holds, so one check serves both jobs: 4096 after a join a
        // copy, which does not write to it, and 12288 after a join in place that appended parts 01
        // and 02.
        EXPECT_EQ(joined, run.original.substr(0, joined.size()));
        if (inPlace) {
            EXPECT_EQ(joined.size(), 3 * S);
            EXPECT_EQ(listFolder(run.folder), std::vector<std::string>{"00"});
        } else {
            EXPECT_EQ(listFolder(run.folder), (std::vector<std::string>{"00", "01", "02"}));
            EXPECT_EQ(listFolder(run.dir.path()), std::vector<std::string>{"Title_split.nsp"});
        }
    }
}

// A part replaced mid-join by a link to other bytes of its length, or by a FIFO: the link
// is never followed, so those bytes never become the file's, the FIFO never blocks the
// job, and the part taken away is all that is missing from the folder.
TEST(Join, APartReplacedByALinkOrAFifoMidJoinStopsIt)
{
    using Put = std::function<int(const std::string& other, const std::string& at)>;
    // Each entry puts something at the part's name and returns 0 when that worked. The link leads
    // to `other`; the FIFO does not use it.
    const std::pair<const char*, Put> replacements[] = {
        {"link", [](const std::string& other,
                    const std::string& at) { return ::symlink(other.c_str(), at.c_str()); }},
        {"fifo",
         [](const std::string&, const std::string& at) { return ::mkfifo(at.c_str(), 0644); }},
    };
    const Job jobs[] = {jobs::joinACopy, jobs::verifiedJoinACopy, jobs::joinInPlace,
                        jobs::verifiedJoinInPlace};
    for (const auto& [replacement, put] : replacements) {
        for (Job job : jobs) {
            const bool inPlace = job == jobs::joinInPlace || job == jobs::verifiedJoinInPlace;
            SCOPED_TRACE(std::string(replacement) + (inPlace ? " in place" : " copy"));
            JoinRun run(3 * S + 5);
            const std::string third = partPath(run.folder, 3);
            const std::string takenAway = run.dir / "taken away";
            const std::string other = run.dir / "other";
            // As long as part 03, so the length of what the link leads to would not give the
            // exchange away.
            writeFile(other, std::string(5, 'x'));
            run.fileSystem.beforeCopy = [&](const File&, uint64_t) {
                // The name "taken away" also marks that the exchange was made, so it happens at
                // the first chunk only.
                if (!exists(takenAway)) {
                    ASSERT_EQ(::rename(third.c_str(), takenAway.c_str()), 0);
                    ASSERT_EQ(put(other, third), 0);
                }
            };
            run.join(job);
            expectStoppedByAChange(run);
            const std::string joined = readFile(run.folder + "/00");
            // In place, "00" has taken in parts 01 and 02, so with the 5 bytes moved away it makes
            // up the whole file. After a copy the four names are only listed and not read, since
            // opening a FIFO to read would wait for a writer.
            if (inPlace)
                EXPECT_TRUE(joined + readFile(takenAway) == run.original);
            else
                EXPECT_EQ(listFolder(run.folder),
                          (std::vector<std::string>{"00", "01", "02", "03"}));
        }
    }
}

// Another program moves the folder aside mid-join and puts another folder of the same
// name in its place, with other files of the same lengths: the join reads, appends and
// removes only through the folder it holds, so the other folder loses nothing and the one
// moved aside still holds the file.
TEST(Join, AFolderPutInThePlaceOfTheOneJoinedLosesNothing)
{
    for (Job job : {jobs::joinACopy, jobs::joinInPlace}) {
        SCOPED_TRACE(job == jobs::joinInPlace ? "in place" : "copy");
        JoinRun run(3 * S + 5);
        const std::string aside = run.dir / "Aside_split.nsp";
        std::map<std::string, std::string> theirs;
        run.fileSystem.beforeCopy = [&](const File&, uint64_t) {
            // The exchange is made once, at the first chunk, while the folder still has all its
            // parts. The files recorded here are also what the other folder must hold at the end.
            if (!theirs.empty())
                return;
            ASSERT_EQ(::rename(run.folder.c_str(), aside.c_str()), 0);
            ASSERT_EQ(::mkdir(run.folder.c_str(), 0755), 0);
            for (const std::string& name : listFolder(aside)) {
                // The same names and lengths with a different pattern, so a join that went by the
                // path and not by the folder it holds would show in the bytes alone.
                theirs[name] = patternBytes(fileSize(aside + "/" + name), 7);
                writeFile(run.folder + "/" + name, theirs[name]);
            }
        };
        run.join(job);
        ASSERT_FALSE(theirs.empty());
        EXPECT_TRUE(run.host->joinedFile.empty());
        EXPECT_FALSE(exists(run.path));
        EXPECT_EQ(snapshotOf(run.path, run.folder).parts, theirs);
        EXPECT_EQ(bytesOf(modelOf(aside, S)), run.original);
    }
}

// Another program puts a file of its own at the name of part 01 once "00" holds that part,
// as the part is closed: it is not the join's to remove, and the join stops there.
TEST(Join, InPlaceAFilePutAtAPartsNameOnceAppendedIsLeftAlone)
{
    JoinRun run(3 * S + 5);
    const std::string theirs = patternBytes(S, 7);
    bool put = false;
    // Runs as a file is about to be closed and waits for part 01, whose bytes "00" has by then.
    // The name is exchanged between the append and the removal, and the removal has to notice that
    // it now belongs to another file.
    run.fileSystem.beforeClose = [&](const File& file) {
        if (put || file.path() != run.folder + "/01")
            return;
        put = true;
        // Written elsewhere and renamed over the part, so that a different file takes the name.
        // Writing straight into part 01 would change the join's own part instead.
        writeFile(run.dir / "theirs", theirs);
        ASSERT_EQ(::rename((run.dir / "theirs").c_str(), (run.folder + "/01").c_str()), 0);
    };
    run.join(jobs::joinInPlace);
    ASSERT_TRUE(put);
    EXPECT_TRUE(run.host->joinedFile.empty());
    EXPECT_NE(run.host->statusText.find("The folder changed while it was being joined"),
              std::string::npos)
        << run.host->statusText;
    EXPECT_TRUE(readFile(run.folder + "/01") == theirs);
    // Part 01 stays in "00", which is 8192 bytes long: the join stops without undoing an append
    // that was complete.
    EXPECT_EQ(fileSize(run.folder + "/00"), 2 * S);
}

// Another program rewrites bytes of part 01 and keeps its length: while the part is copied,
// after it was copied (a join a copy checks every part again at the end) or while a
// verified join reads it back. Only the change time tells; the join stops as for any
// change of the folder, never blaming the medium, and the folder still holds a file by
// the model: the one with the part's new bytes.
TEST(Join, APartRewrittenToItsOwnLengthStopsTheJoin)
{
    enum class When { whileCopied, afterCopied, whileReadBack };
    struct Case {
        const char* name;
        Job job;
        When when;
    };
    const Case cases[] = {
        {"copy, while copied", jobs::joinACopy, When::whileCopied},
        {"copy, after it was copied", jobs::joinACopy, When::afterCopied},
        {"copy, while read back", jobs::verifiedJoinACopy, When::whileReadBack},
        {"in place, while appended", jobs::joinInPlace, When::whileCopied},
        {"in place, while read back", jobs::verifiedJoinInPlace, When::whileReadBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool inPlace = c.job == jobs::joinInPlace || c.job == jobs::verifiedJoinInPlace;
        JoinRun run(3 * S + 5);
        const std::string part = partPath(run.folder, 1);
        std::string changed = run.original;
        // The last 7 bytes of part 01: 8185 to 8191 of the file, which are 4089 to 4095 of the
        // part. This is the file the folder must hold after the rewrite.
        changed.replace(S + S - 7, 7, "changed");
        bool rewritten = false;
        const auto rewrite = [&] {
            if (rewritten)
                return;
            // File times move in steps. A rewrite within the same step as the part's last change
            // could leave the change time as it was, and then nothing would tell the two apart.
            waitPastChangeTime(part);
            // Opened without truncation, so the part keeps its length at every moment of the
            // rewrite.
            const int fd = ::open(part.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, "changed", 7, S - 7), 7);
            ::close(fd);
            rewritten = true;
        };
        // Picks the moment by the part being copied: the second chunk of part 01 is in the middle
        // of its copy, and any chunk of part 02 comes once part 01 is done.
        run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
            if ((c.when == When::whileCopied && in.path() == part && offset == kChunk) ||
                (c.when == When::afterCopied && in.path() == partPath(run.folder, 2)))
                rewrite();
        };
        // Read back is the joined file where part 01's bytes begin: the part itself is not
        // read again.
        run.fileSystem.afterRead = [&](const File& file, uint64_t offset, std::span<char>) {
            if (c.when == When::whileReadBack && file.path() != part && offset == S)
                rewrite();
        };
        run.join(c.job);
        EXPECT_TRUE(rewritten);
        expectStoppedByAChange(run);
        // The folder must give the file with the new bytes, also in place. An append of part 01
        // that was kept, with the part removed, could have left the old ones.
        EXPECT_EQ(bytesOf(modelOf(run.folder, S)), changed);
        if (!inPlace) {
            EXPECT_EQ(listFolder(run.dir.path()), std::vector<std::string>{"Title_split.nsp"});
        }
    }
}

// A small tmpfs, mounted for one test, that can be filled for real. Needs root.
class SmallVolume {
public:
    // Mounts over a temporary folder of its own. It does not fail the test when that is not
    // possible but keeps the reason in problem_, which the test must look at before it uses the
    // path.
    SmallVolume()
    {
        if (::geteuid() != 0)
            problem_ = "not running as root";
        else if (::mount("tmpfs", work_.path().c_str(), "tmpfs", 0, "size=4m") != 0)
            problem_ = "could not mount a tmpfs";
    }
    ~SmallVolume()
    {
        // Unmounts only what was mounted. This body runs before work_ is destroyed, so the mount
        // is detached before its folder is removed, and MNT_DETACH works even if something there
        // is still open.
        if (problem_.empty())
            ::umount2(work_.path().c_str(), MNT_DETACH);
    }
    const std::string& problem() const { return problem_; }
    const std::string& path() const { return work_.path(); }

    // Takes every free byte, as another program writing there would.
    void fill() const
    {
        const int fd = ::open((work_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // posix_fallocate reserves real blocks. A file merely set to that length would be sparse
        // and leave the space free.
        ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(freeBytesAt(work_.path()))), 0);
        ::close(fd);
    }

private:
    TempDir work_;
    std::string problem_;
};

// The volume fills up after the free space was measured: the write that finds it full
// is told, and nothing the folder holds is lost.
TEST(Join, AFileSystemFilledMidJoinIsToldAndLosesNothing)
{
    // Declared outside the loop, so each run and its temporary folder are gone before the volume
    // is unmounted.
    SmallVolume volume;
    if (!volume.problem().empty())
        GTEST_SKIP() << volume.problem();
    for (Job job : {jobs::joinACopy, jobs::joinInPlace}) {
        const bool inPlace = job == jobs::joinInPlace;
        SCOPED_TRACE(inPlace ? "in place" : "copy");
        JoinRun run(3 * S + 5, jobs::splitACopy, volume.path());
        // Drops the fixed figure, so the job measures the volume itself. It finds room at the
        // start, and the shortage comes later from a real write.
        run.fileSystem.freeBytesFigure.reset();
        // Fills the volume at the first chunk copied, after the free space was measured. The
        // filler's name shows that it is done, and the file is removed at the end of each pass, so
        // the second job starts with room again.
        run.fileSystem.beforeCopy = [&](const File&, uint64_t) {
            if (!exists(volume.path() + "/filler"))
                volume.fill();
        };
        run.join(job);
        ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(run.host->errors[0].code(), ENOSPC);
        EXPECT_NE(run.host->statusText.find("No space left on device."), std::string::npos)
            << run.host->statusText;
        EXPECT_FALSE(exists(run.path));
        EXPECT_EQ(bytesOf(modelOf(run.folder, S)), run.original);
        for (const std::string& name : listFolder(run.dir.path()))
            EXPECT_EQ(name.find(".joining-"), std::string::npos) << name;
        ::unlink((volume.path() + "/filler").c_str());
    }
}

}  // namespace
}  // namespace quorvel
