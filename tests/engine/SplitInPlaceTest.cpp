
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "support/JobFixture.h"
#include "support/LoopVolume.h"
#include "support/SplitFolderFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = 4096;
constexpr int64_t kChunk = 1024;

struct InPlaceRun : JobFixture {
    explicit InPlaceRun(uint64_t size) : JobFixture(S, kChunk, size) {}
    std::string moved = folder + "/00";
    void run() { runJob(jobs::splitInPlace, path, host); }

    // "00" followed by the parts that start at or after its length: what a user joins
    // after an interrupted split.
    std::string rebuilt() const
    {
        if (exists(path))
            return readFile(path);
        std::string joined = readFile(moved);
        for (uint64_t index = joined.size() / S; exists(partPath(folder, index)); ++index)
            if (index * S >= fileSize(moved))
                joined += readFile(partPath(folder, index));
        return joined;
    }
    std::vector<std::string> created() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fileSystem.log())
            if (entry.rfind("create ", 0) == 0)
                names.push_back(entry.substr(entry.find_last_of('/') + 1));
        return names;
    }
};

TEST(SplitInPlace, SizesAroundThePartSize)
{
    struct Case {
        uint64_t size;
        std::vector<uint64_t> parts;          // empty: refused
        std::vector<std::string> writeOrder;  // the parts copied out, in order
    };
    const Case cases[] = {
        {S - 1, {}, {}},
        {S, {S, 0}, {"01"}},
        {S + 1, {S, 1}, {"01"}},
        {2 * S + 5, {S, S, 5}, {"02", "01"}},
        {2 * S, {S, S, 0}, {"02", "01"}},
        {4 * S + 3, {S, S, S, S, 3}, {"04", "03", "02", "01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        InPlaceRun run(c.size);
        run.run();
        const auto lines = run.host->lines();
        EXPECT_EQ(lines.at(0), std::to_string(c.size));
        // The whole-file total is lowered by one part before any test.
        EXPECT_EQ(run.host->nspProgressValue().totalUnitCount(),
                  static_cast<int64_t>(c.size) - static_cast<int64_t>(S));
        if (c.parts.empty()) {
            EXPECT_EQ(run.host->posted, std::vector<std::string>{std::string("showStatus: ") +
                                                                 messages::kUnderSplitSize});
            EXPECT_EQ(readFile(run.path), run.original);
            EXPECT_FALSE(exists(run.folder));
            continue;
        }
        EXPECT_EQ(run.host->posted, std::vector<std::string>{"showSplitCompleted"});
        EXPECT_FALSE(exists(run.path));
        const int64_t count = static_cast<int64_t>(c.parts.size());
        ASSERT_EQ(listFolder(run.folder).size(), c.parts.size());
        for (int64_t i = 0; i < count; ++i)
            EXPECT_EQ(fileSize(partPath(run.folder, i)), c.parts[i]) << partName(i);
        EXPECT_EQ(joinParts(run.folder, count), run.original);
        EXPECT_EQ(run.created(), c.writeOrder);
        EXPECT_EQ(run.host->nspProgressValue().completedUnitCount(),
                  static_cast<int64_t>(c.size - S));
        if (c.size == S) {
            EXPECT_EQ(run.fileSystem.callCount("copyRange"), 0) << "no chunk is copied";
        }
    }
}

TEST(SplitInPlace, FreeSpaceOfOnePartIsEnough)
{
    for (uint64_t shortBy : {0, 1}) {
        InPlaceRun run(3 * S);
        run.fileSystem.freeBytesFigure = S - shortBy;
        run.run();
        if (shortBy == 0) {
            EXPECT_TRUE(run.host->completed);
        } else {
            EXPECT_EQ(run.host->posted,
                      std::vector<std::string>{std::string("showStatus: ") +
                                               messages::kNotEnoughTemporarySpace});
            EXPECT_EQ(readFile(run.path), run.original);
            EXPECT_FALSE(exists(run.folder));
        }
    }
}

// While a part's barrier waits for the disk, the file still holds that part's bytes: on a
// real volume with room for one part more, the next part waits for the cut instead of
// being copied beside it, and the split completes.
TEST(SplitInPlace, RoomForOnePartIsEnoughWhileEachCutWaitsForTheDisk)
{
    LoopVolume volume("ext4", 64 << 20, "-q -F -m 0");
    SKIP_UNLESS_MOUNTED(volume);
    constexpr uint64_t part = 8 << 20;
    FaultyFileSystem fileSystem;
    // The barrier behind part 02 waits long enough for all of part 01 to be copied beside it.
    fileSystem.beforeSync = [](const File& file) {
        if (file.path().ends_with("/02"))
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };
    RunLoopQueue queue;
    auto host = std::make_shared<RecordingHost>(queue, part, kChunk, &fileSystem);
    host->transfer = 1 << 20;
    const std::string path = volume.path() + "/Title.nsp";
    const std::string original = patternBytes(3 * part + 5);
    writeFile(path, original);
    const std::string filler = volume.path() + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0,
                                static_cast<off_t>(freeBytesAt(volume.path()) - part - (2 << 20))),
              0);
    ASSERT_EQ(::close(fd), 0);
    runJob(jobs::splitInPlace, path, host);
    EXPECT_TRUE(host->completed) << ::testing::PrintToString(host->posted);
    EXPECT_TRUE(readFile(volume.path() + "/Title_split.nsp/00") == original.substr(0, part));
    EXPECT_TRUE(joinParts(volume.path() + "/Title_split.nsp", 4) == original);
}

TEST(SplitInPlace, UnmeasurableFreeSpaceEndsWithTheReasonAndNoRefusal)
{
    InPlaceRun run(S - 1);
    run.fileSystem.failCall("freeBytes", 0, EIO);
    run.run();
    EXPECT_EQ(run.host->lines().size(), 2u) << "the size line and the error's description";
    ASSERT_EQ(run.host->posted.size(), 1u);
    EXPECT_EQ(run.host->posted[0].rfind("showError: ", 0), 0u);
    EXPECT_EQ(readFile(run.path), run.original);
}

TEST(SplitInPlace, AnOldFolderThatSurvivesIsRefusedAndTouchesNothing)
{
    InPlaceRun run(2 * S + 1);
    const std::string old = makeOldSplit(run.folder, S);
    run.fileSystem.removeDoesNothing = true;
    run.run();
    ASSERT_EQ(run.host->errors.size(), 1u);
    EXPECT_EQ(run.host->errors[0].code(), EEXIST);
    EXPECT_EQ(readFile(run.path), run.original);
    EXPECT_EQ(readFile(run.folder + "/00") + readFile(run.folder + "/01"), old);
}

// An immutable or append-only file (chattr +i, +a) cannot be renamed.
TEST(SplitInPlace, ARefusedMoveLeavesTheFileAndTakesBackTheFolder)
{
    InPlaceRun run(2 * S + 1);
    run.fileSystem.failCallOn("renameNoReplaceAt", run.moved, 1, EPERM);
    run.run();
    const auto lines = run.host->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), messages::kUnableToMove), lines.end());
    ASSERT_EQ(run.host->errors.size(), 1u);
    EXPECT_NE(run.host->statusText.find("It was left where it was"), std::string::npos);
    EXPECT_EQ(readFile(run.path), run.original);
    EXPECT_FALSE(exists(run.folder));
}

// A rename made though it was reported as failed (a retried rename over NFS answers ENOENT):
// the file lies in the folder as "00", so only an empty folder may be taken back.
struct MovedButFailed : FaultyFileSystem {
    Status renameNoReplaceAt(const File& fromFolder, const std::string& fromName,
                             const File& toFolder, const std::string& toName) override
    {
        QUORVEL_TRY(FaultyFileSystem::renameNoReplaceAt(fromFolder, fromName, toFolder, toName));
        return Error::fromErrno("rename", toFolder.path() + "/" + toName, ENOENT);
    }
};

TEST(SplitInPlace, AMoveReportedAsFailedNeverTakesTheFileAwayWithTheFolder)
{
    InPlaceRun run(2 * S + 1);
    MovedButFailed fileSystem;
    auto host = std::make_shared<RecordingHost>(run.queue, S, kChunk, &fileSystem);
    runJob(jobs::splitInPlace, run.path, host);
    EXPECT_FALSE(host->completed);
    EXPECT_EQ(run.rebuilt(), run.original);
}

// Each failure ends the job before any cut that could lose a byte: "00" and the finished
// parts still make the whole file, and the user is told.
TEST(SplitInPlace, FailuresLeaveTheFileWhole)
{
    struct Case {
        const char* name;
        std::function<void(InPlaceRun&)> arrange;
        const char* posted;
    };
    const Case cases[] = {
        {"part not created", [](InPlaceRun& r) { r.fileSystem.failCall("createFileIn", 2, EIO); },
         "showOutputFileFailure: "},
        {"part not opened",
         [](InPlaceRun& r) { r.fileSystem.failCall("open.writeExisting", 2, EIO); },
         "showStatus: Output file open failed"},
        {"write fails", [](InPlaceRun& r) { r.fileSystem.failCall("copyRange", 3, ENOSPC); },
         "showError: Part 02 could not be written: No space left on device."},
        {"part not saved", [](InPlaceRun& r) { r.fileSystem.failCall("sync", 3, EIO); },
         "showError: Part 02 could not be saved"},
        // The rename is made durable beside the copy of the first part, before any cut.
        {"move not saved in the folder",
         [](InPlaceRun& r) { r.fileSystem.failCall("syncDirectory", 1, EIO); },
         "showError: The move into the output folder could not be saved"},
        {"move not saved beside the file",
         [](InPlaceRun& r) { r.fileSystem.failCall("syncDirectory", 2, EIO); },
         "showError: The move into the output folder could not be saved"},
        {"part entry not saved",
         [](InPlaceRun& r) { r.fileSystem.failCall("syncDirectory", 3, EIO); },
         "showError: Part 03 could not be saved"},
        {"cut fails", [](InPlaceRun& r) { r.fileSystem.failCall("truncate", 2, EIO); },
         "showError: Part 02 was written, but the file could not be shortened"},
        {"file not opened", [](InPlaceRun& r) { r.fileSystem.failCall("open.readWrite", 1, EIO); },
         "showError: The file could not be opened for reading and writing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InPlaceRun run(3 * S + 5);
        c.arrange(run);
        run.run();
        ASSERT_EQ(run.host->posted.size(), 1u);
        EXPECT_EQ(run.host->posted[0].rfind(c.posted, 0), 0u) << run.host->posted[0];
        EXPECT_FALSE(run.host->completed);
        EXPECT_EQ(run.rebuilt(), run.original);
    }
}

TEST(SplitInPlace, APartThatCannotBeCreatedIsNamedAndAPartNotOpenedIsLeftEmpty)
{
    InPlaceRun notCreated(2 * S + 5);
    notCreated.fileSystem.failCall("createFileIn", 2, EIO);
    notCreated.run();
    EXPECT_EQ(notCreated.host->statusText,
              "could not create output file at path: " + notCreated.folder + "/01");
    EXPECT_EQ(fileSize(notCreated.moved), 2 * S) << "00 holds the first (k + 1) parts";

    InPlaceRun notOpened(2 * S + 5);
    notOpened.fileSystem.failCall("open.writeExisting", 2, EIO);
    notOpened.run();
    EXPECT_EQ(fileSize(notOpened.folder + "/01"), 0u);
}

// The file is opened before it is moved, so a file that cannot be opened stays put.
TEST(SplitInPlace, AFileThatCannotBeOpenedPrintsAndStaysWhereItIs)
{
    InPlaceRun run(2 * S);
    run.fileSystem.failCall("open.readWrite", 1, EIO);
    run.run();
    const auto lines = run.host->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), messages::kFileOpenFailed), lines.end());
    EXPECT_NE(run.host->statusText.find("left where it was"), std::string::npos)
        << run.host->statusText;
    EXPECT_EQ(readFile(run.path), run.original);
    EXPECT_FALSE(exists(run.folder));
}

TEST(SplitInPlace, AFailedWriteMadeRealByAFileSizeLimit)
{
    InPlaceRun run(3 * S + 5);
    {
        FileSizeLimit limit(S / 2);
        run.run();
    }

    ASSERT_EQ(run.host->errors.size(), 1u);
    EXPECT_EQ(run.host->errors[0].code(), EFBIG);
    EXPECT_EQ(
        run.host->statusText.rfind("Part 02 could not be written: File too large. The file now "
                                   "lies in '" +
                                       run.folder + "' as '00'",
                                   0),
        0u)
        << run.host->statusText;
    EXPECT_EQ(fileSize(run.moved), 3 * S) << "the tail was cut, part 02 was not";
    EXPECT_EQ(run.rebuilt(), run.original);
}

TEST(SplitInPlace, AFileChangedByAnotherProgramStopsBeforeTheNextCut)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& moved)> change;
        uint64_t newLength;
        const char* told;
    };
    const char* changed = "The file changed while it was being split, so nothing more was cut "
                          "off it.";
    // While part 02 is copied, another thread shortens the moved file inside that part, or
    // makes it longer, or rewrites bytes of it and keeps its length, once the tail's cut is
    // made: between a barrier's check and its cut no program that ignores the job's lock
    // can be kept out. A rewrite shows only in the change time, which the job reads again
    // right after its own cut: the copy waits until the barrier has gone on to sync the
    // file, and the change comes a step of the file times' clock after the cut's.
    const Case cases[] = {
        {"shortened",
         [](const std::string& moved) { ASSERT_EQ(::truncate(moved.c_str(), 2 * S + 100), 0); },
         2 * S + 100, "The file became shorter while part 02 was being written"},
        {"lengthened",
         [](const std::string& moved) { ASSERT_EQ(::truncate(moved.c_str(), 3 * S + 1), 0); },
         3 * S + 1, changed},
        {"rewritten",
         [](const std::string& moved) {
             waitPastChangeTime(moved);
             const int fd = ::open(moved.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "changed", 7, 2 * S + 200), 7);
             ::close(fd);
         },
         3 * S, changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InPlaceRun run(3 * S + 5);
        std::atomic<bool> tailCutRead = false;
        run.fileSystem.beforeSync = [&](const File& file) {
            if (file.path() == run.moved && fileSize(run.moved) == 3 * S)
                tailCutRead = true;
        };
        run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
            if (in.path() != run.moved || offset != 2 * S + kChunk)
                return;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!tailCutRead && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!tailCutRead) {
                ADD_FAILURE() << "the barrier behind part 03 never came to sync the cut file";
                return;
            }
            c.change(run.moved);
        };
        run.run();
        EXPECT_FALSE(run.host->completed);
        ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(run.host->statusText.rfind(c.told, 0), 0u) << run.host->statusText;
        const auto log = run.fileSystem.log();
        const auto cuts = std::count_if(log.begin(), log.end(), [](const std::string& entry) {
            return entry.rfind("truncate ", 0) == 0;
        });
        // The tail's cut came before the change; nothing is cut after it.
        EXPECT_LE(cuts, 1);
        EXPECT_EQ(fileSize(run.moved), c.newLength);
        EXPECT_EQ(readFile(run.folder + "/03"), run.original.substr(3 * S));
        EXPECT_EQ(readFile(run.moved).substr(0, 2 * S + 100), run.original.substr(0, 2 * S + 100));
    }
}

// The barriers (a part synced, its folder entry synced, then the cut behind it made durable)
// come one after another in the order of the parts; the copy of the next part may begin
// while a barrier waits, but a part is never synced before it was created.
TEST(SplitInPlace, EachPartIsDurableBeforeTheCutBehindIt)
{
    InPlaceRun run(3 * S + 5);
    run.run();
    ASSERT_TRUE(run.host->completed);
    const std::string f = run.folder;
    std::vector<std::string> barriers;
    std::vector<std::string> log = run.fileSystem.log();
    std::copy_if(log.begin(), log.end(), std::back_inserter(barriers),
                 [](const std::string& entry) { return entry.rfind("create ", 0) != 0; });
    const std::vector<std::string> expected = {
        // The folder, made under a name of its own and held before it takes its name.
        "move " + f + ".new " + f,
        "move " + run.path + " " + run.moved,
        "syncDirectory " + f,
        "syncDirectory " + run.dir.path(),
        "sync " + f + "/03",
        "syncDirectory " + f,
        "truncate " + run.moved + " " + std::to_string(3 * S),
        "sync " + run.moved,
        "sync " + f + "/02",
        "syncDirectory " + f,
        "truncate " + run.moved + " " + std::to_string(2 * S),
        "sync " + run.moved,
        "sync " + f + "/01",
        "syncDirectory " + f,
        "truncate " + run.moved + " " + std::to_string(S),
        "sync " + run.moved,
    };
    EXPECT_EQ(barriers, expected);
    auto at = [&](const std::string& entry) {
        return std::find(log.begin(), log.end(), entry) - log.begin();
    };
    for (const char* name : {"03", "02", "01"})
        EXPECT_LT(at("create " + f + "/" + name), at("sync " + f + "/" + name)) << name;
    // At most one barrier outstanding: part 01 is created only after part 03's cut.
    EXPECT_LT(at("truncate " + run.moved + " " + std::to_string(3 * S)), at("create " + f + "/01"));
}

TEST(SplitInPlace, ProgressFollowsThePartsFromTheEnd)
{
    InPlaceRun run(2 * S + 5);
    std::vector<std::pair<int64_t, int64_t>> partTotals;
    run.fileSystem.beforeCopy = [&](const File&, uint64_t) {
        partTotals.emplace_back(run.host->partProgressValue().totalUnitCount(),
                                run.host->partProgressValue().completedUnitCount());
    };
    run.run();
    ASSERT_TRUE(run.host->completed);
    // The 5-byte tail first, then a full part counted from 0 chunk by chunk.
    const std::vector<std::pair<int64_t, int64_t>> expected = {
        {5, 0}, {S, 0}, {S, 1024}, {S, 2048}, {S, 3072}};
    EXPECT_EQ(partTotals, expected);
    EXPECT_EQ(run.host->nspProgressValue().completedUnitCount(), static_cast<int64_t>(S + 5));
}

}  // namespace
}  // namespace quorvel
