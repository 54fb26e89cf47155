
/*
 * Runs the job that splits a file into a folder of new parts and checks what it prints and posts,
 * what it leaves on disk and in what order it syncs. A test builds a fixture around a file of a
 * chosen size, sets hooks, figures or failing calls on its file system, starts the job, then reads
 * the lines, posts, errors and progress the host recorded. The settings have to come before the
 * run, since the checks follow straight after it. Parts grow in a separate unfinished folder that
 * is moved to the final name at the end, so the failure tests look at both paths.
 */
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "support/JobFixture.h"
#include "support/SplitFolderFiles.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

// Bytes in a full part. Being this small, it lets a file of a few KB cover several parts.
constexpr uint64_t S = 4096;
// A quarter of a part, so a full part copied one chunk at a time takes four transfers, at offsets
// 0, 1024, 2048 and 3072.
constexpr int64_t kChunk = 1024;

// Building the fixture and running the job are separate steps so that a test can arrange failures
// and hooks in between.
struct CopyRun : JobFixture {
    explicit CopyRun(uint64_t size) : JobFixture(S, kChunk, size) {}
    void run() { runJob(jobs::splitACopy, path, host); }
};

// For 2 parts this gives "showWritingPart: 1/2", "showWritingPart: 2/2" and "showSplitCompleted".
// Comparing the whole list also proves that no status or error was posted along the way.
std::vector<std::string> expectedPosts(int64_t parts)
{
    std::vector<std::string> posts;
    for (int64_t k = 1; k <= parts; ++k)
        posts.push_back("showWritingPart: " + std::to_string(k) + "/" + std::to_string(parts));
    posts.push_back("showSplitCompleted");
    return posts;
}

TEST(SplitACopy, TheAccountComesInItsOrder)
{
    // 2 * 4096 + 1365 = 9557 bytes make three parts, and the free space figure of 50000 is well
    // above twice that size.
    CopyRun run(2 * S + S / 3);
    run.fileSystem.freeBytesFigure = 50000;
    runJobConcurrently(jobs::splitACopy, run.path, run.host);
    const auto lines = run.host->lines();

    std::vector<std::string> worker;
    // Lines that come from posts can land between the worker's own at varying places in a
    // concurrent run. They are taken out here so that the rest can be checked by index.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(worker), [](const std::string& l) {
        return l.rfind("Writing part ", 0) != 0 && l != "NSP split completed!";
    });
    ASSERT_EQ(worker.size(), 10u) << ::testing::PrintToString(lines);
    EXPECT_EQ(worker[0], std::to_string(2 * S + S / 3));
    EXPECT_EQ(worker[1], "free space: 50000");
    EXPECT_EQ(worker[2], "Calculating number of splits...");
    EXPECT_EQ(worker[3], "");
    EXPECT_EQ(worker[4], "Splitting NSP into 3 parts...");
    EXPECT_EQ(worker[5], "");
    // Only the system's error text is checked, since the rest of the line is not fixed by this
    // test.
    EXPECT_NE(worker[6].find("No such file or directory"), std::string::npos) << worker[6];
    EXPECT_EQ(worker[7], "Part 1 completed");
    EXPECT_EQ(worker[8], "Part 2 completed");
    EXPECT_EQ(worker[9], "Part 3 completed");

    auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    // Only orders that hold however late a post is delivered are checked: posts among themselves,
    // and a part's post after the completion line of the part before. Where "Writing part 1/3"
    // falls relative to "Part 1 completed" is left open.
    EXPECT_LT(at("Writing part 1/3"), at("Writing part 2/3"));
    EXPECT_GT(at("Writing part 2/3"), at("Part 1 completed"));
    EXPECT_GT(at("Writing part 3/3"), at("Part 2 completed"));
    EXPECT_EQ(lines.back(), "NSP split completed!");
    EXPECT_EQ(run.host->posted, expectedPosts(3));
}

TEST(SplitACopy, SizesAroundThePartSize)
{
    struct Case {
        uint64_t size;
        std::vector<uint64_t> parts;  // empty: refused
    };
    // The count of parts is size / S + 1. So 4096 bytes give a full part and an empty one, and
    // 8197 bytes give 8197 / 4096 + 1 = 3 parts, the last of 5 bytes. Below S the job refuses.
    const Case cases[] = {
        {S - 1, {}},       {S, {S, 0}}, {S + 1, {S, 1}}, {2 * S, {S, S, 0}}, {2 * S + 5, {S, S, 5}},
        {101 * S + 3, {}},  // 102 parts, the last named "101"; filled in below
    };
    // Each case is taken by value because the large one gets its part sizes inside the loop.
    for (Case c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        if (c.size == 101 * S + 3) {
            c.parts.assign(101, S);
            c.parts.push_back(3);
        }
        CopyRun run(c.size);
        run.run();
        // A refusal posts its status and nothing else, makes no folder and leaves the progress at
        // zero.
        if (c.parts.empty()) {
            EXPECT_EQ(run.host->posted, std::vector<std::string>{std::string("showStatus: ") +
                                                                 messages::kUnderSplitSize});
            EXPECT_FALSE(exists(run.folder));
            EXPECT_EQ(run.host->nspProgressValue().completedUnitCount(), 0);
            continue;
        }
        const int64_t count = static_cast<int64_t>(c.parts.size());
        EXPECT_EQ(run.host->posted, expectedPosts(count));
        ASSERT_EQ(listFolder(run.folder).size(), c.parts.size());
        for (int64_t i = 0; i < count; ++i)
            EXPECT_EQ(fileSize(partPath(run.folder, i)), c.parts[i]) << partName(i);
        // Sizes alone would not show parts swapped or filled from the wrong offset, so the joined
        // bytes are compared too.
        EXPECT_EQ(joinParts(run.folder, count), run.original);
        EXPECT_EQ(readFile(run.path), run.original);
        EXPECT_EQ(run.host->nspProgressValue().completedUnitCount(), static_cast<int64_t>(c.size));
        EXPECT_EQ(run.host->nspProgressValue().totalUnitCount(), static_cast<int64_t>(c.size));
        // The part progress is left describing the last part, whose total is 0 when the file is a
        // whole number of parts.
        EXPECT_EQ(run.host->partProgressValue().totalUnitCount(),
                  static_cast<int64_t>(c.parts.back()));
        // An empty last part moves no chunk, so the count of the part before it stays.
        EXPECT_EQ(run.host->partProgressValue().completedUnitCount(),
                  static_cast<int64_t>(c.parts.back() ? c.parts.back() : S));
    }
}

TEST(SplitACopy, TransfersOfSeveralChunksStayInTheirPartAndCountEveryByte)
{
    // The file has 8892 bytes: two full parts and 700 bytes. With transfers of 3072, part 00 is
    // read at 0 and 3072, the second read being cut to 1024 so that it ends with the part. With
    // 8192, one read takes a whole part.
    struct Case {
        int64_t transfer;
        std::vector<uint64_t> offsets;  // where each read starts, in the file
    };
    // 2.5 chunks move as 2: progress must keep landing on chunk boundaries.
    const Case cases[] = {
        {3 * kChunk, {0, 3072, 4096, 7168, 8192}},
        {5 * kChunk / 2, {0, 2048, 4096, 6144, 8192}},
        {8 * kChunk, {0, 4096, 8192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("transfer " + std::to_string(c.transfer));
        CopyRun run(2 * S + 700);
        run.host->transfer = c.transfer;
        std::vector<uint64_t> offsets;
        // The hook runs before each transfer, so the total progress must equal the offset: all the
        // bytes before it are counted and none after.
        run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
            offsets.push_back(offset);
            EXPECT_EQ(run.host->nspProgressValue().completedUnitCount(),
                      static_cast<int64_t>(offset));
            // At the first read of a part the part's progress is not checked, since it can still
            // hold the count of the part before.
            if (offset % S) {
                EXPECT_EQ(run.host->partProgressValue().completedUnitCount(),
                          static_cast<int64_t>(offset % S));
            }
        };
        run.run();
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(joinParts(run.folder, 3), run.original);
        EXPECT_EQ(run.host->nspProgressValue().completedUnitCount(),
                  static_cast<int64_t>(2 * S + 700));
        EXPECT_EQ(run.host->partProgressValue().completedUnitCount(), 700);
    }
}

TEST(SplitACopy, FreeSpaceOfTwiceTheSizeIsEnough)
{
    // For 4106 bytes the limit is 8212: exactly that much free space is accepted, and 8211 is
    // refused before any folder is made.
    for (uint64_t shortBy : {0, 1}) {
        CopyRun run(S + 10);
        run.fileSystem.freeBytesFigure = 2 * (S + 10) - shortBy;
        run.run();
        if (shortBy == 0) {
            EXPECT_TRUE(run.host->completed);
        } else {
            EXPECT_EQ(run.host->posted, std::vector<std::string>{std::string("showStatus: ") +
                                                                 messages::kNotEnoughFreeSpace});
            EXPECT_FALSE(exists(run.folder));
        }
    }
}

TEST(SplitACopy, UnmeasurableFreeSpacePrintsFailedAndSaysWhy)
{
    // S - 1 would otherwise be refused as too small. Getting the error alone shows that a failed
    // measurement ends the job before that refusal.
    for (uint64_t size : {S - 1, S + 1}) {
        CopyRun run(size);
        run.fileSystem.failCall("freeBytes", 0, EIO);
        // A stale count, so that the zero expected below can only come from the job resetting it.
        run.host->partProgressValue().setCompletedUnitCount(77);
        run.run();
        // The last line is taken from the result itself: this fixes the number of lines and the
        // first two, and leaves the wording of the third open.
        EXPECT_EQ(run.host->lines(), (std::vector<std::string>{std::to_string(size), "failed",
                                                               run.host->lines().back()}));
        ASSERT_EQ(run.host->errors.size(), 1u);
        EXPECT_EQ(run.host->posted.size(), 1u) << "no refusal, only the error";
        EXPECT_EQ(run.host->errors[0].code(), EIO);
        EXPECT_EQ(run.host->partProgressValue().completedUnitCount(), 0);
        EXPECT_FALSE(exists(run.folder));
    }
}

// Each of these ends the job with showError and never a completion, removes what it
// wrote, saying so, and never touches the dropped file.
TEST(SplitACopy, FailuresInsideAPartStopTheJob)
{
    // `arrange` only installs a hook or a failing call; the change happens during the run.
    // `saying` is a piece of the status text to look for, and the flag turns off the final
    // comparison for cases where the test itself alters the file.
    struct Case {
        const char* name;
        std::function<void(CopyRun&)> arrange;
        const char* saying;
        bool fileChangedByTheTest = false;
    };
    const Case cases[] = {
        {"file shrinks",
         [](CopyRun& run) {
             // The file is cut to 5130 bytes just as the chunk at 5120 is to be copied, so 10
             // bytes are left where 1024 were due.
             run.fileSystem.beforeCopy = [&run](const File&, uint64_t offset) {
                 if (offset == S + kChunk) {
                     ASSERT_EQ(::truncate(run.path.c_str(), S + kChunk + 10), 0);
                 }
             };
         },
         "became shorter", true},
        {"file grows",
         [](CopyRun& run) {
             // The file grows from 6144 to 8292 bytes while part 00 is being copied, after the
             // parts were planned from the old length.
             run.fileSystem.beforeCopy = [&run](const File&, uint64_t offset) {
                 if (offset == kChunk) {
                     ASSERT_EQ(::truncate(run.path.c_str(), 2 * S + 100), 0);
                 }
             };
         },
         "changed while it was being split", true},
        // The length stays: only the change time tells.
        {"part 00's bytes rewritten once it was copied",
         [](CopyRun& run) {
             // At offset S part 00 is already copied, so no later read would meet the new bytes.
             // The wait makes sure the rewrite gets a change time different from the earlier one.
             run.fileSystem.beforeCopy = [&run](const File&, uint64_t offset) {
                 if (offset == S) {
                     waitPastChangeTime(run.path);
                     writeFile(run.path, std::string(S, 'x') + run.original.substr(S));
                 }
             };
         },
         "The file changed while it was being split; the parts do not hold it.", true},
        {"cut and lengthened back to its length within part 01",
         [](CopyRun& run) {
             // Both truncations happen before the copy at 5120, which then finds its full length
             // again, though of zeros. No read comes up short, so the length cannot give the
             // change away.
             run.fileSystem.beforeCopy = [&run](const File&, uint64_t offset) {
                 if (offset == S + kChunk) {
                     waitPastChangeTime(run.path);
                     ASSERT_EQ(::truncate(run.path.c_str(), 0), 0);
                     ASSERT_EQ(::truncate(run.path.c_str(), S + S / 2), 0);
                 }
             };
         },
         "The file changed while it was being split; the parts do not hold it.", true},
        {"a hard link to the file planted where part 01 goes",
         [](CopyRun& run) {
             // Opening the planted name for writing would write into the dropped file itself.
             // Creation must therefore fail on an existing name, and the comparison at the end
             // proves the file kept its bytes.
             run.fileSystem.beforeCreate = [&run](const File& folder, const std::string& name) {
                 if (name == "01") {
                     ASSERT_EQ(::link(run.path.c_str(), (folder.path() + "/01").c_str()), 0);
                 }
             };
         },
         "Part 01 could not be created: File exists"},
        {"write fails", [](CopyRun& run) { run.fileSystem.failCall("copyRange", 3, EIO); },
         "Part 00 could not be written: Input/output error"},
        // The write-back of the last transfers is waited for before the part is closed.
        {"write-back fails",
         [](CopyRun& run) { run.fileSystem.failCall("finishWriteBack", 1, EIO); },
         "Part 00 could not be written: Input/output error"},
        {"part cannot be saved", [](CopyRun& run) { run.fileSystem.failCall("sync", 1, EIO); },
         "Part 00 could not be saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 6144 bytes make part 00 of 4096 and part 01 of 2048, which the offsets in the hooks
        // above rely on.
        CopyRun run(S + S / 2);
        c.arrange(run);
        const std::string before = readFile(run.path);
        run.run();
        ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
        EXPECT_NE(run.host->statusText.find(c.saying), std::string::npos) << run.host->statusText;
        EXPECT_FALSE(run.host->completed);
        EXPECT_FALSE(exists(run.unfinished));
        EXPECT_FALSE(exists(run.folder)) << "an unfinished split is never published";
        const auto lines = run.host->lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "The unfinished parts in '" + run.unfinished + "' were removed."),
                  lines.end());
        if (!c.fileChangedByTheTest) {
            EXPECT_EQ(readFile(run.path), before);
        }
    }
}

TEST(SplitACopy, AFailedWriteMadeRealByAFileSizeLimit)
{
    CopyRun run(3 * S + 7);
    {
        // The limit of 2048 bytes is half of part 00, so a real write fails there. It is set after
        // the fixture has written its larger file, and the block ends it before the checks.
        FileSizeLimit limit(S / 2);
        run.run();
    }

    ASSERT_EQ(run.host->errors.size(), 1u);
    EXPECT_EQ(run.host->errors[0].code(), EFBIG);
    // The error's description carries the symbolic name and the path for diagnosis, while the
    // status text has the readable sentence.
    EXPECT_NE(run.host->errors[0].description().find("EFBIG"), std::string::npos);
    EXPECT_NE(run.host->errors[0].description().find(run.unfinished + "/00"), std::string::npos);
    EXPECT_NE(run.host->statusText.find("Part 00 could not be written: File too large"),
              std::string::npos)
        << run.host->statusText;
    EXPECT_FALSE(run.host->completed);
    EXPECT_EQ(readFile(run.path), run.original);
}

TEST(SplitACopy, AnOldFolderThatCannotBeRemovedWritesNothing)
{
    CopyRun run(S + 5);
    // Returns the bytes of the old parts joined, so that the checks can tell whether the old split
    // is still intact.
    const std::string old = makeOldSplit(run.folder, S);
    run.fileSystem.failCall("removeIn", 0, EBUSY);
    run.run();
    ASSERT_EQ(run.host->errors.size(), 1u);
    EXPECT_FALSE(run.host->completed);
    EXPECT_EQ(listFolder(run.folder), (std::vector<std::string>{"00", "01"}));
    EXPECT_EQ(readFile(run.folder + "/00") + readFile(run.folder + "/01"), old);
}

TEST(SplitACopy, AnOldFolderThatSurvivesIsNeitherWrittenIntoNorReplaced)
{
    CopyRun run(S + 5);
    const std::string old = makeOldSplit(run.folder, S);
    // Here the removal leaves the old folder standing instead of reporting an error, so the
    // obstacle is met only once the new parts are written.
    run.fileSystem.removeDoesNothing = true;
    run.run();
    EXPECT_FALSE(run.host->completed);
    ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
    EXPECT_NE(run.host->statusText.find("They are in '" + run.unfinished + "'"), std::string::npos)
        << run.host->statusText;
    // Both splits must survive: the old one under the final name, and the new one whole in the
    // unfinished folder that the status text names.
    EXPECT_EQ(readFile(run.folder + "/00") + readFile(run.folder + "/01"), old);
    EXPECT_EQ(readFile(run.unfinished + "/00") + readFile(run.unfinished + "/01"), run.original);
}

TEST(SplitACopy, ALeftoverUnfinishedFolderIsReplaced)
{
    CopyRun run(S + 5);
    ASSERT_EQ(::mkdir(run.unfinished.c_str(), 0755), 0);
    // A split of 4101 bytes has only parts 00 and 01, so "07" would show up in the final listing
    // if the leftover folder were reused as it is.
    writeFile(run.unfinished + "/07", "left from a run that was cut short");
    run.run();
    ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
    EXPECT_FALSE(exists(run.unfinished));
    EXPECT_EQ(listFolder(run.folder), (std::vector<std::string>{"00", "01"}));
}

TEST(SplitACopy, EveryPartAndBothFoldersAreSyncedBeforeCompletion)
{
    CopyRun run(2 * S + 1);
    run.run();
    ASSERT_TRUE(run.host->completed);
    const auto log = run.fileSystem.log();
    const std::string u = run.unfinished;
    // The order guards against a power cut. The parts and the folder that lists them are synced
    // before the move, so the final name never stands for unsaved parts, and the parent is synced
    // last to make the move itself lasting. The whole log is compared, so an extra or missing
    // logged step fails too.
    const std::vector<std::string> expected = {"create " + u + "/00",
                                               "create " + u + "/01",
                                               "create " + u + "/02",
                                               "sync " + u + "/00",
                                               "sync " + u + "/01",
                                               "sync " + u + "/02",
                                               "syncDirectory " + u,
                                               "move " + u + " " + run.folder,
                                               "syncDirectory " + run.dir.path()};
    EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace quorvel
