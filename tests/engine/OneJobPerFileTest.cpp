// What keeps two jobs, or another program, from destroying a file that is being split:
// locks held on open descriptors, parts created only inside the job's own folder, and
// checks of what was written before "completed".
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "support/ForeignLock.h"
#include "support/JobFixture.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

// The part size: a file of 2 * S + 5 = 8197 bytes gives parts 00 and 01 of 4096 bytes and a part
// 02 of 5.
constexpr uint64_t S = 4096;
// Four chunks fill a part. The hooks below wait for exact offsets built from S and kChunk, such as
// 2 * S + kChunk = 9216, so a value that moves the copy's steps elsewhere would keep them from
// firing.
constexpr int64_t kChunk = 1024;

struct Mode {
    const char* name;
    Job job;
};
// The order counts: the mount test takes kModes[0] as the copy.
const Mode kModes[] = {{"copy", jobs::splitACopy}, {"in place", jobs::splitInPlace}};

// Joins the parts from 00 upward and stops at the first number that is missing. A gap hides what
// follows it: a folder with 00 and 03 gives 00 alone, so a match with the original also proves
// that no part is absent.
std::string allParts(const std::string& folder)
{
    std::string joined;
    for (int64_t index = 0; exists(partPath(folder, index)); ++index)
        joined += readFile(partPath(folder, index));
    return joined;
}

TEST(OneJobPerFile, AFileOrFolderHeldByAnotherJobIsRefusedAndNothingIsTouched)
{
    struct Held {
        const char* name;
        bool folder;  // else the file
        bool unfinished;
    };
    for (const Mode& mode : kModes) {
        for (const Held& held :
             {Held{"the file", false, false}, Held{"the old folder", true, false},
              Held{"a leftover unfinished folder", true, true}}) {
            // A split in place writes straight into run.folder, so a leftover unfinished folder
            // concerns the copy alone.
            if (held.unfinished && mode.job == jobs::splitInPlace)
                continue;
            SCOPED_TRACE(std::string(mode.name) + ", " + held.name);
            JobFixture run(S, kChunk, 2 * S + 5);
            // When only the file is locked, run.folder is still made with an old part in it, so
            // that case also shows that the refusal comes before an old folder is cleared.
            const std::string folder = held.unfinished ? run.unfinished : run.folder;
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            writeFile(folder + "/00", "another job's part");
            // Lives to the end of the loop body, so the lock is held during the whole job and the
            // checks after it.
            ForeignLock lock(held.folder ? folder : run.path);
            runJob(mode.job, run.path, run.host);
            EXPECT_FALSE(run.host->completed);
            ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
            EXPECT_NE(run.host->statusText.find("is being split by another Quorvel"),
                      std::string::npos)
                << run.host->statusText;
            EXPECT_EQ(readFile(run.path), run.original);
            EXPECT_EQ(readFile(folder + "/00"), "another job's part");
        }
    }
}

// A split in place's folder is the split's from the moment it exists: a join in place held
// at the split's mkdir finds no empty folder to call joined, and the split goes on. An empty
// folder that stands at the name meanwhile (the one a volume without a no-replace rename
// reserves) is no finished join while the split holds the file.
TEST(OneJobPerFile, ASplitInPlacesFolderIsItsOwnFromItsFirstInstant)
{
    for (const bool emptyFolderAtTheName : {false, true}) {
        SCOPED_TRACE(emptyFolderAtTheName ? "an empty folder at the name" : "nothing there yet");
        JobFixture run(S, kChunk, 2 * S + 5);
        std::optional<JobOutcome> joined;
        run.fileSystem.afterMakeDirectory = [&](const std::string&) {
            if (joined)
                return;
            if (emptyFolderAtTheName) {
                ASSERT_EQ(::mkdir(run.folder.c_str(), 0755), 0);
            }
            JobFixture join(S, kChunk, 0);
            quorvel::runJob({JobKind::joinInPlace, run.folder, {}, false, {}}, join.host);
            join.host->runPosted();
            joined = join.host->outcome;
            EXPECT_TRUE(join.host->joinedFile.empty());
        };
        runJob(jobs::splitInPlace, run.path, run.host);
        ASSERT_TRUE(joined) << "the join at the gate did not end";
        EXPECT_EQ(joined->end, JobEnd::fileSystem);
        EXPECT_EQ(joined->message.find("holds nothing"), std::string::npos) << joined->message;
        if (emptyFolderAtTheName) {
            EXPECT_EQ(joined->message, "'Title.nsp' is being split by another Quorvel. Nothing "
                                       "was changed.");
            // The split does not rename its folder over another: the file stays as it was.
            EXPECT_FALSE(run.host->completed);
            EXPECT_EQ(readFile(run.path), run.original);
        } else {
            ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
            EXPECT_EQ(allParts(run.folder), run.original);
        }
        EXPECT_FALSE(exists(run.folder + ".new"));
    }
}

// The new folder of a split in place becomes its folder of parts: a copy that chose it as
// its destination meanwhile would be carried into the parts, which would then no longer join.
TEST(OneJobPerFile, ASplitInPlacesNewFolderTakesNoCopyMeanwhile)
{
    JobFixture run(S, kChunk, 2 * S + 5);
    const std::string made = run.folder + ".new";
    std::optional<JobOutcome> copied;
    JobFixture other(S, kChunk, S + 5);
    run.fileSystem.afterMakeDirectory = [&](const std::string& path) {
        if (path != made || copied)
            return;
        quorvel::runJob({JobKind::splitACopy, other.path, made, false, {}}, other.host);
        other.host->runPosted();
        copied = other.host->outcome;
    };
    runJob(jobs::splitInPlace, run.path, run.host);
    ASSERT_TRUE(copied) << "the copy at the gate did not end";
    EXPECT_EQ(copied->end, JobEnd::refused);
    EXPECT_EQ(other.host->statusText,
              "'" + made +
                  "' is a folder of parts: anything written there would keep it from joining "
                  "back into its file. Choose another folder. Nothing was written.");
    ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
    EXPECT_EQ(listFolder(run.folder), (std::vector<std::string>{"00", "01", "02"}));
    EXPECT_EQ(allParts(run.folder), run.original);
}

// A name near the longest a folder entry may have: the folder of parts, or the new folder
// of a split in place, would be longer. Refused before anything is removed or made; a
// copy's unfinished folder is cut to fit.
TEST(OneJobPerFile, ANameTooLongForTheFolderOfPartsIsRefusedUpFront)
{
    struct Case {
        size_t nameLength;  // of "NAME.nsp"
        bool copyRefused;
        bool inPlaceRefused;
    };
    for (const Case& c : {Case{240, false, false}, Case{245, false, false}, Case{246, false, true},
                          Case{250, true, true}}) {
        for (const Mode& mode : kModes) {
            SCOPED_TRACE(std::string(mode.name) + ", " + std::to_string(c.nameLength));
            JobFixture run(S, kChunk, 2 * S + 5);
            const std::string path = run.dir / (std::string(c.nameLength - 4, 'n') + ".nsp");
            ASSERT_EQ(::rename(run.path.c_str(), path.c_str()), 0);
            runJob(mode.job, path, run.host);
            const bool refused = mode.job == jobs::splitACopy ? c.copyRefused : c.inPlaceRefused;
            EXPECT_EQ(run.host->completed, !refused) << ::testing::PrintToString(run.host->posted);
            if (!refused)
                continue;
            EXPECT_NE(run.host->statusText.find("The file's name is too long for the folder of "
                                                "its parts"),
                      std::string::npos)
                << run.host->statusText;
            EXPECT_EQ(readFile(path), run.original);
            EXPECT_EQ(listFolder(run.dir.path()).size(), 1u);
        }
    }
}

// Another program shortens a finished part while the job writes the next one.
TEST(OneJobPerFile, APartCutShortAfterItWasWrittenIsNeverCompleted)
{
    JobFixture run(S, kChunk, 2 * S + 5);
    run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
        // The offset counts in the input, so S is the first byte of part 01. By then part 00 has
        // its 4096 bytes, and cutting it to 2048 can only be noticed by looking at it again later.
        if (offset == S) {
            ASSERT_EQ(::truncate((run.unfinished + "/00").c_str(), S / 2), 0);
        }
    };
    runJob(jobs::splitACopy, run.path, run.host);
    EXPECT_FALSE(run.host->completed);
    ASSERT_EQ(run.host->errors.size(), 1u);
    EXPECT_NE(run.host->statusText.find("Part 00 was changed by another program"),
              std::string::npos)
        << run.host->statusText;
    EXPECT_FALSE(exists(run.folder));
    EXPECT_EQ(readFile(run.path), run.original);
}

// Someone renames the output folder away mid-run and makes a new one of the same name: the
// job goes on writing into the folder it holds and then says where that went.
TEST(OneJobPerFile, AFolderRenamedAwayMidRunIsNeverCompleted)
{
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        // One part more than in the tests above: the swap waits for offset 9216, which lies past
        // the end of a file of 2 * S + 5 = 8197 bytes.
        JobFixture run(S, kChunk, 3 * S + 5);
        const bool inPlace = mode.job == jobs::splitInPlace;
        const std::string written = inPlace ? run.folder : run.unfinished;
        const std::string elsewhere = run.dir / "elsewhere";
        // Lets the swap happen once. A second one would try to rename the new empty folder onto
        // the one full of parts, which rename() refuses.
        bool renamed = false;
        run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
            // The second chunk of part 02, so the swap falls in the middle of a part in both
            // modes, though the copy works from the front and the split in place from the end.
            if (!renamed && offset == 2 * S + kChunk) {
                renamed = true;
                ASSERT_EQ(::rename(written.c_str(), elsewhere.c_str()), 0);
                ASSERT_EQ(::mkdir(written.c_str(), 0755), 0);
            }
        };
        runJob(mode.job, run.path, run.host);
        EXPECT_FALSE(run.host->completed);
        ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
        EXPECT_NE(run.host->statusText.find("Its parts are now in '" + elsewhere + "'"),
                  std::string::npos)
            << run.host->statusText;
        // Had the job opened parts by path, the later ones would have landed in this new folder.
        EXPECT_TRUE(listFolder(written).empty());
        // Parts 00 to 03 must all be there, so the job did its work to the end and withheld only
        // the "completed".
        EXPECT_EQ(allParts(elsewhere), run.original);
    }
}

// A hard link shares the file's bytes, so cutting the file in place would shorten the backup too.
// A copy only reads them, and the second run can reuse the same file because the refusal left it
// whole.
TEST(OneJobPerFile, AFileWithOtherNamesIsNotCutInPlaceButCanBeCopied)
{
    JobFixture run(S, kChunk, 2 * S + 5);
    const std::string backup = run.dir / "backup.bin";
    ASSERT_EQ(::link(run.path.c_str(), backup.c_str()), 0);
    runJob(jobs::splitInPlace, run.path, run.host);
    EXPECT_FALSE(run.host->completed);
    EXPECT_NE(run.host->statusText.find("has other names"), std::string::npos)
        << run.host->statusText;
    EXPECT_NE(run.host->statusText.find("split a copy instead"), std::string::npos);
    EXPECT_EQ(readFile(run.path), run.original);
    EXPECT_EQ(readFile(backup), run.original);
    EXPECT_FALSE(exists(run.folder));

    runJob(jobs::splitACopy, run.path, run.host);
    EXPECT_TRUE(run.host->completed);
    EXPECT_EQ(allParts(run.folder), run.original);
    EXPECT_EQ(readFile(backup), run.original);
}

// A bind mount inside an old folder: its files belong to another place and are never
// removed with it. A folder of parts with a mount in it is no split and is left as it is;
// a copy's leftover unfinished folder is removed, but never across the mount. Needs root.
TEST(OneJobPerFile, RemovingAnOldFolderNeverCrossesIntoAnotherMount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    JobFixture run(S, kChunk, 2 * S + 5);
    const std::string elsewhere = run.dir / "elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    writeFile(elsewhere + "/precious", "precious");
    const struct {
        std::string folder;
        const char* told;
        // Only a copy meets the unfinished folder, while both modes want the final one.
        std::vector<Mode> modes;
    } places[] = {
        {run.folder,
         "is in the way of the folder of parts",
         {std::begin(kModes), std::end(kModes)}},
        {run.unfinished, "old output folder could not be removed", {kModes[0]}},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.folder);
        ASSERT_EQ(::mkdir(place.folder.c_str(), 0755), 0);
        writeFile(place.folder + "/00", "old part");
        const std::string mountPoint = place.folder + "/mnt";
        ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
        // Root may still lack the right to mount, for instance in a container.
        if (::mount(elsewhere.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "bind mount refused here";
        for (const Mode& mode : place.modes) {
            SCOPED_TRACE(mode.name);
            runJob(mode.job, run.path, run.host);
            // The checks after the mount are EXPECTs, so a failed one still reaches the unmount;
            // an ASSERT would return with the mount in place.
            EXPECT_FALSE(run.host->completed);
            EXPECT_NE(run.host->statusText.find(place.told), std::string::npos)
                << run.host->statusText;
            EXPECT_EQ(readFile(elsewhere + "/precious"), "precious");
            EXPECT_EQ(readFile(place.folder + "/00"), "old part")
                << "nothing removed before it stopped";
            EXPECT_EQ(readFile(run.path), run.original);
        }
        ::umount2(mountPoint.c_str(), MNT_DETACH);
        // Must follow the unmount: with the mount still there, remove_all would go down into it
        // and delete the files of "elsewhere".
        std::filesystem::remove_all(place.folder);
    }
}

TEST(Cancel, ASplitACopyLeavesNothingButTheFile)
{
    JobFixture run(S, kChunk, 3 * S + 5);
    run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
        // Offset 5120: part 00 is finished and part 01 has one chunk, so both a whole and a
        // partial part have to be cleared away.
        if (offset == S + kChunk)
            run.host->cancellation().cancel();
    };
    runJob(jobs::splitACopy, run.path, run.host);
    EXPECT_FALSE(run.host->completed);
    // The cancel message is the last thing posted, so nothing later can overwrite it.
    EXPECT_EQ(run.host->posted.back(), std::string("showStatus: ") + messages::kCopyCancelled);
    EXPECT_FALSE(exists(run.folder));
    EXPECT_FALSE(exists(run.unfinished));
    EXPECT_EQ(readFile(run.path), run.original);
}

TEST(Cancel, ASplitInPlaceStopsAtASafePointAndSaysHowToGoOn)
{
    JobFixture run(S, kChunk, 3 * S + 5);
    run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
        // Offset 10240, halfway through part 02. The split works from the end: the 5 bytes of part
        // 03 are already cut off the file, while those of part 02 are still in it, so its
        // half-written copy can go without loss.
        if (offset == 2 * S + 2 * kChunk)
            run.host->cancellation().cancel();
    };
    runJob(jobs::splitInPlace, run.path, run.host);
    EXPECT_FALSE(run.host->completed);
    const std::string& status = run.host->statusText;
    // rfind with position 0 matches only at the start, so the status must begin with these words.
    EXPECT_EQ(status.rfind("Split cancelled. The file now lies in '" + run.folder + "'", 0), 0u)
        << status;
    // What comes next is each front end's to say, in its own words.
    EXPECT_EQ(status.find("quorvel-split "), std::string::npos) << status;
    EXPECT_EQ(status.find("quorvel-join "), std::string::npos) << status;
    ASSERT_TRUE(run.host->outcome);
    EXPECT_EQ(run.host->outcome->end, JobEnd::cancelled);
    ASSERT_TRUE(run.host->outcome->folderLeft);
    EXPECT_EQ(run.host->outcome->folderLeft->state, SplitFolderState::interrupted);
    // Part 03 was cut; the unfinished part 02 is gone.
    EXPECT_EQ(listFolder(run.folder), (std::vector<std::string>{"00", "03"}));
    // 00 is the rest of the file itself, 3 * S = 12288 bytes, and 03 holds the last 5. allParts
    // would stop at the missing 01, so the two are joined by hand.
    EXPECT_EQ(readFile(run.folder + "/00") + readFile(run.folder + "/03"), run.original);
}

TEST(Cancel, BeforeAnythingMovedLeavesTheFileWhereItWas)
{
    JobFixture run(S, kChunk, 2 * S + 5);
    // At the job's first line, its size, before it has opened or made anything.
    run.host->beforeLine = [&](const std::string&) { run.host->cancellation().cancel(); };
    runJob(jobs::splitInPlace, run.path, run.host);
    EXPECT_EQ(run.host->statusText, messages::kCopyCancelled);
    EXPECT_EQ(readFile(run.path), run.original);
    EXPECT_FALSE(exists(run.folder));
}

}  // namespace
}  // namespace quorvel
