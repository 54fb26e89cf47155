// A split a copy into a folder the user chose, typically the root of a card: the same
// layout and account as beside the file, refused before anything is written when the
// folder cannot take the parts, and never "completed" when it goes away meanwhile.
#include "engine/ItemRemoval.h"
#include "engine/Job.h"
#include "engine/OutputLayout.h"
#include "platform/QuotedName.h"
#include "support/JobFixture.h"
#include "support/LoopVolume.h"
#include "support/SplitFolderFiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = 4096;
constexpr int64_t kChunk = 1024;

struct CopyTo : JobFixture {
    explicit CopyTo(uint64_t size, std::string where = "")
        : JobFixture(S, kChunk, size), destination(where.empty() ? target.path() : where)
    {
    }
    void run(const std::string& file) { runBoundJob(job(), file, host); }
    void run() { run(path); }
    BoundJob job()
    {
        return [this](const std::string& file, std::shared_ptr<JobHost> jobHost) {
            quorvel::runJob({JobKind::splitACopy, file, destination, false, {}}, jobHost);
        };
    }
    // A folder of its own beside the file's folder: the same volume.
    TempDir target;
    std::string destination;
    std::string output = destination + "/Title_split.nsp";
};

dev_t deviceOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

void expectFileAsItWas(const CopyTo& run)
{
    EXPECT_EQ(readFile(run.path), run.original);
    EXPECT_EQ(listFolder(run.dir.path()), std::vector<std::string>{"Title.nsp"});
}

TEST(CopyDestination, WritesTheSameFolderThereWithTheSameAccountAndSyncs)
{
    CopyTo beside(2 * S + 5);
    runJob(jobs::splitACopy, beside.path, beside.host);
    CopyTo there(2 * S + 5);
    there.run();

    ASSERT_TRUE(there.host->completed) << ::testing::PrintToString(there.host->posted);
    EXPECT_EQ(there.host->posted, beside.host->posted);
    EXPECT_EQ(listFolder(there.target.path()), std::vector<std::string>{"Title_split.nsp"});
    EXPECT_EQ(joinParts(there.output, 3), there.original);
    expectFileAsItWas(there);
    // Line by line the same account, but for the path in the line of the old folder's removal.
    auto lines = there.host->lines();
    auto besideLines = beside.host->lines();
    ASSERT_EQ(lines.size(), besideLines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(there.output) == std::string::npos) {
            EXPECT_EQ(lines[i], besideLines[i]);
        }
    }

    const std::string u = there.output + ".partial";
    const std::vector<std::string> expected = {"create " + u + "/00",
                                               "create " + u + "/01",
                                               "create " + u + "/02",
                                               "sync " + u + "/00",
                                               "sync " + u + "/01",
                                               "sync " + u + "/02",
                                               "syncDirectory " + u,
                                               "move " + u + " " + there.output,
                                               "syncDirectory " + there.destination};
    EXPECT_EQ(there.fileSystem.log(), expected);
}

// The free space asked for is that of the chosen folder's volume: the file's size there,
// twice that when the file lies on the same device.
TEST(CopyDestination, NeedsTheFilesSizeThereOrTwiceOnTheSameVolume)
{
    const uint64_t size = 2 * S + 5;
    // Another volume than the test folder's: memory or the disk, whichever it is not on.
    const dev_t here = deviceOf(TempDir().path());
    const std::string other = deviceOf("/dev/shm") != here ? "/dev/shm" : diskScratch();
    const bool otherIsAnotherVolume = deviceOf(other) != 0 && deviceOf(other) != here;
    for (const bool sameVolume : {true, false}) {
        if (!sameVolume && !otherIsAnotherVolume)
            continue;
        for (const uint64_t shortBy : {0, 1}) {
            SCOPED_TRACE(std::string(sameVolume ? "same volume" : "another volume") +
                         ", short by " + std::to_string(shortBy));
            std::optional<TempDir> elsewhere;
            if (!sameVolume)
                elsewhere.emplace(other);
            CopyTo run(size, elsewhere ? elsewhere->path() : "");
            const uint64_t needed = sameVolume ? 2 * size : size;
            run.fileSystem.freeBytesOf[run.destination] = needed - shortBy;
            run.run();
            EXPECT_EQ(run.host->lines()[1], "free space: " + std::to_string(needed - shortBy));
            if (shortBy == 0) {
                EXPECT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
                continue;
            }
            EXPECT_FALSE(run.host->completed);
            ASSERT_EQ(run.host->posted.size(), 1u);
            const std::string& refusal = run.host->statusText;
            EXPECT_EQ(run.host->posted[0], "showStatus: " + refusal);
            EXPECT_EQ(refusal.rfind("Not enough free space in '" + run.destination + "': ", 0), 0u)
                << refusal;
            EXPECT_NE(refusal.find(" need " + std::to_string(needed) + " bytes"), std::string::npos)
                << refusal;
            EXPECT_NE(refusal.find(std::to_string(needed - 1) + " bytes are free"),
                      std::string::npos)
                << refusal;
            EXPECT_TRUE(listFolder(run.destination).empty());
        }
    }
    if (!otherIsAnotherVolume)
        GTEST_SKIP() << "another volume not tested: " << other << " is on the same device";
}

// Replaced as beside the file: the old split and a leftover unfinished folder go, and a link
// inside the latter is removed, never followed.
TEST(CopyDestination, AnOldOutputFolderThereIsReplacedWithoutFollowingLinks)
{
    CopyTo run(S + 5);
    makeOldSplit(run.output, S);
    TempDir keep;
    writeFile(keep / "precious", "precious");
    ASSERT_EQ(::mkdir((run.output + ".partial").c_str(), 0755), 0);
    writeFile(run.output + ".partial/00", "left from a run that was cut short");
    ASSERT_EQ(::symlink(keep.path().c_str(), (run.output + ".partial/link").c_str()), 0);
    run.run();
    ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
    EXPECT_EQ(listFolder(run.destination), std::vector<std::string>{"Title_split.nsp"});
    EXPECT_EQ(listFolder(run.output), (std::vector<std::string>{"00", "01"}));
    EXPECT_EQ(readFile(keep / "precious"), "precious");
    expectFileAsItWas(run);
}

// The old folder there is replaced, so a file that lies in it, at any depth and by any
// spelling of its path, would go with it: the split is refused and the file stays.
TEST(CopyDestination, AFileInTheFolderItWouldReplaceIsRefusedAndStays)
{
    const std::pair<const char*, const char*> places[] = {
        {"Title_split.nsp", "Title_split.nsp"},
        {"Title_split.nsp.partial/deeper", "Title_split.nsp.partial"},
        {"link", "Title_split.nsp"},
    };
    for (const auto& [where, replaced] : places) {
        SCOPED_TRACE(where);
        CopyTo run(S + 5);
        std::filesystem::create_directories(run.destination + "/Title_split.nsp");
        std::filesystem::create_directories(run.destination + "/Title_split.nsp.partial/deeper");
        ASSERT_EQ(::symlink("Title_split.nsp", (run.destination + "/link").c_str()), 0);
        const std::string file = run.destination + "/" + where + "/Title.nsp";
        writeFile(file, run.original);
        run.run(file);
        EXPECT_FALSE(run.host->completed);
        EXPECT_EQ(run.host->statusText, "'" + file + "' lies in '" + run.destination + "/" +
                                            replaced +
                                            "', which the split replaces with the new parts. Move "
                                            "the file out of it or choose another folder. "
                                            "Nothing was written.");
        EXPECT_EQ(readFile(file), run.original);
        EXPECT_EQ(listFolder(run.destination),
                  (std::vector<std::string>{"Title_split.nsp", "Title_split.nsp.partial", "link"}));
    }
}

// A folder of parts takes nothing but its parts: the chosen folder may neither be one, nor
// lie in one, by whatever path it is named, whatever it holds at the moment.
TEST(CopyDestination, AFolderOfPartsOrOneInsideItIsRefusedAndNothingIsWritten)
{
    struct Case {
        const char* chosen;
        const char* splitFolder;
    };
    const Case cases[] = {
        {"Other_split.nsp", ""},
        {"Other_split.nsp/inside", "Other_split.nsp"},
        {"Empty_split.NSP", ""},
        {"Other_split.nsp.partial", ""},
        {"through-link/inside", "Other_split.nsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        CopyTo run(S + 5);
        TempDir places;
        makeOldSplit(places / "Other_split.nsp", S);
        std::filesystem::create_directories(places / "Other_split.nsp/inside");
        std::filesystem::create_directories(places / "Empty_split.NSP");
        std::filesystem::create_directories(places / "Other_split.nsp.partial");
        ASSERT_EQ(::symlink("Other_split.nsp", (places / "through-link").c_str()), 0);
        run.destination = places / c.chosen;
        run.run();
        EXPECT_FALSE(run.host->completed);
        const std::string where = *c.splitFolder ? "' lies in '" + (places / c.splitFolder) +
                                                       "', a folder of parts"
                                                 : "' is a folder of parts";
        EXPECT_EQ(run.host->statusText, "'" + run.destination + where +
                                            ": anything written there would keep it from "
                                            "joining back into its file. Choose another folder. "
                                            "Nothing was written.");
        EXPECT_EQ(listFolder(places / "Other_split.nsp"),
                  (std::vector<std::string>{"00", "01", "inside"}));
        EXPECT_TRUE(listFolder(places / "Other_split.nsp/inside").empty());
        EXPECT_TRUE(listFolder(places / "Empty_split.NSP").empty());
        EXPECT_TRUE(listFolder(places / "Other_split.nsp.partial").empty());
        expectFileAsItWas(run);
    }
}

// A bind mount shows a folder of parts, or one inside it, under a name of its own: the
// folder's name on its volume is what tells it. Needs root.
TEST(CopyDestination, AFolderOfPartsReachedThroughABindMountIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    for (const char* bound : {"Other_split.nsp", "Other_split.nsp/inside"}) {
        SCOPED_TRACE(bound);
        CopyTo run(S + 5);
        TempDir places;
        makeOldSplit(places / "Other_split.nsp", S);
        std::filesystem::create_directories(places / "Other_split.nsp/inside");
        const std::string mountPoint = places / "card";
        ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
        if (::mount((places / bound).c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "bind mount refused here";
        run.destination = mountPoint;
        run.run();
        ::umount2(mountPoint.c_str(), MNT_DETACH);
        EXPECT_FALSE(run.host->completed);
        EXPECT_NE(run.host->statusText.find("a folder of parts: anything written there would "
                                            "keep it from joining back into its file"),
                  std::string::npos)
            << run.host->statusText;
        EXPECT_EQ(listFolder(places / "Other_split.nsp"),
                  (std::vector<std::string>{"00", "01", "inside"}));
        EXPECT_TRUE(listFolder(places / "Other_split.nsp/inside").empty());
        expectFileAsItWas(run);
    }
}

TEST(CopyDestination, AFolderThatCannotTakeThePartsIsRefusedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        std::string saying;
    };
    TempDir places;
    writeFile(places / "file", "a file, not a folder");
    ASSERT_EQ(::mkdir((places / "real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((places / "real").c_str(), (places / "link").c_str()), 0);
    LoopVolume readOnly("ext4", 16 << 20, "-q -F", "ro");
    std::vector<std::pair<std::string, std::string>> cases = {
        {places / "missing", "The parts cannot be written into '" + (places / "missing") +
                                 "': No such file or directory. Nothing was written."},
        {places / "file", "'" + (places / "file") + "' is not a folder"},
        {places / "file/below",
         "The parts cannot be written into '" + (places / "file/below") + "': Not a directory."},
        {places / "link", "'" + (places / "link") + "' is not a folder"},
    };
    if (readOnly.problem().empty())
        cases.push_back({readOnly.path(), "could not be created: Read-only file system."});
    for (const auto& [where, saying] : cases) {
        SCOPED_TRACE(where);
        CopyTo run(2 * S + 5, where);
        run.run();
        EXPECT_FALSE(run.host->completed);
        ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
        EXPECT_NE(run.host->statusText.find(saying), std::string::npos) << run.host->statusText;
        expectFileAsItWas(run);
    }
    EXPECT_EQ(listFolder(places.path()), (std::vector<std::string>{"file", "link", "real"}));
    EXPECT_TRUE(listFolder(places / "real").empty());
    if (!readOnly.problem().empty())
        GTEST_SKIP() << "a read-only volume not tested: " << readOnly.problem();
}

// A card pulled out mid-run: the folder removed, replaced by another, or its volume
// unmounted lazily (writes then still succeed, into a volume no one can reach).
TEST(CopyDestination, AFolderGoneMidRunIsNeverCompleted)
{
    struct Case {
        const char* name;
        std::function<void(CopyTo&)> goAway;
        bool needsVolume = false;
    };
    const Case cases[] = {
        {"removed", [](CopyTo& run) { std::filesystem::remove_all(run.destination); }},
        {"replaced",
         [](CopyTo& run) {
             ASSERT_EQ(::rename(run.destination.c_str(), (run.destination + ".old").c_str()), 0);
             ASSERT_EQ(::mkdir(run.destination.c_str(), 0755), 0);
         }},
        {"unmounted", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LoopVolume> volume;
        if (c.needsVolume) {
            volume.emplace("ext4", 64 << 20, "-q -F");
            if (!volume->problem().empty())
                continue;
        }
        CopyTo run(3 * S + 5, volume ? volume->path() : "");
        bool gone = false;
        run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
            if (!gone && offset == S + kChunk) {
                gone = true;
                if (c.goAway)
                    c.goAway(run);
                else
                    volume->detach();
            }
        };
        run.run();
        EXPECT_TRUE(gone);
        EXPECT_FALSE(run.host->completed);
        ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(run.host->statusText,
                  "'" + run.destination +
                      "' was removed or unmounted while the parts were written (was the card "
                      "taken out?), so the split was not completed. The file was left as it "
                      "was.");
        EXPECT_FALSE(exists(run.output));
        EXPECT_FALSE(exists(run.output + ".partial"));
        expectFileAsItWas(run);
        // The folder moved aside is no test folder's own.
        std::filesystem::remove_all(run.destination + ".old");
    }
}

// The name rule of FAT and exFAT, with the volume's kind injected: this kernel has no vfat
// driver. A volume that does not tell its kind gets the same rule.
TEST(CopyDestination, ANameThatFatCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    const std::pair<const char*, const char*> names[] = {
        {"Ti:tle.nsp", "the character ':'"},       {"Why?.nsp", "the character '?'"},
        {"A|B.nsp", "the character '|'"},          {"Say \"hi\".nsp", "the character '\"'"},
        {"a*b.nsp", "the character '*'"},          {"a<b>.nsp", "the character '<'"},
        {"back\\slash.nsp", "the character '\\'"}, {"tab\there.nsp", "a control character (0x09)"},
    };
    const std::pair<const char*, std::string> kinds[] = {
        {"vfat", "FAT does not allow"},
        {"exfat", "exFAT does not allow"},
        {"fuse.fusefat", "FAT does not allow"},
        {"fuseblk", "FAT and exFAT do not allow (the volume, fuseblk, does not tell which names "
                    "it takes, so theirs are kept)"},
    };
    for (const auto& [type, rules] : kinds) {
        for (const auto& [name, problem] : names) {
            SCOPED_TRACE(std::string(type) + " " + name);
            CopyTo run(S + 5);
            const std::string file = run.dir / name;
            writeFile(file, run.original);
            run.fileSystem.volumeKindFigure = classifyMount(type);
            run.run(file);
            EXPECT_FALSE(run.host->completed);
            EXPECT_EQ(run.host->posted,
                      std::vector<std::string>{"showStatus: " + run.host->statusText});
            EXPECT_EQ(run.host->statusText,
                      "The folder " + quotedName(outputFolderName(file)) + " cannot be made in '" +
                          run.destination + "': its name has " + problem + ", which " + rules +
                          ". Rename the file or choose another folder. Nothing was written.");
            EXPECT_TRUE(listFolder(run.destination).empty());
            EXPECT_EQ(readFile(file), run.original);
        }
    }
    // The same name where no such rule holds, and a valid one on FAT.
    for (const auto& [name, type] : {std::pair<std::string, const char*>{"Ti:tle.nsp", "ext4"},
                                     {"Ti:tle.nsp", "fuse.ext4"},
                                     {"Title (v2) [EU].nsp", "vfat"}}) {
        SCOPED_TRACE(name + " " + type);
        CopyTo run(S + 5);
        const std::string file = run.dir / name;
        writeFile(file, run.original);
        run.fileSystem.volumeKindFigure = classifyMount(type);
        run.run(file);
        EXPECT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(joinParts(outputFolderPathIn(run.destination, file), 2), run.original);
    }
}

// Readers that take a folder of parts on a FAT card as one file want its archive
// attribute: set on the unfinished folder before it takes its name where the kernel's FAT
// driver can, told with how to set it where it cannot, left alone elsewhere. The kinds are
// injected: this kernel has no FAT driver to try it on.
TEST(CopyDestination, TheFolderGetsTheArchiveAttributeWhereTheCardsDriverCanSetIt)
{
    struct Case {
        const char* type;
        bool failing;
        bool set;
        std::string told;
    };
    const Case cases[] = {
        {"vfat", false, true, ""},
        {"vfat", true, true, "(Input/output error); a reader that needs it"},
        {"fuse.fusefat", false, false,
         "(its driver, fuse.fusefat, cannot set it); a reader that needs it to take the folder "
         "as one file needs it set with mtools' mattrib +a on the unmounted card (e.g. mattrib "
         "-i /dev/sdX1 +a '::/Title_split.nsp'), or the card reader's own tool."},
        {"exfat", false, false,
         "needs it set on another system (on Windows, attrib +a), as no tool in this system's "
         "packages sets it on exFAT."},
        {"fuseblk", false, false,
         "mattrib -i /dev/sdX1 +a '::/Title_split.nsp') if the card is FAT32; what the card is "
         "could not be told (fuseblk, whose device could not be read), and no tool in this "
         "system's packages sets it on exFAT."},
        {"ext4", false, false, ""},
        {"fuse", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.failing ? ", failing" : ""));
        CopyTo run(S + 5);
        run.fileSystem.volumeKindFigure = classifyMount(c.type);
        if (c.failing)
            run.fileSystem.failCall("setArchiveAttribute", 1, EIO);
        run.run();
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(joinParts(run.output, 2), run.original);
        const auto log = run.fileSystem.log();
        // Where the driver would empty a folder it renames, the folder is made under its name
        // and its files are moved into it.
        const auto move = std::find_if(log.begin(), log.end(), [&](const std::string& entry) {
            return entry == "move " + run.output + ".partial " + run.output ||
                   entry == "mkdir " + run.output;
        });
        ASSERT_NE(move, log.end());
        const bool set = std::find(log.begin(), move,
                                   "setArchiveAttribute " + run.output + ".partial") != move;
        EXPECT_EQ(set, c.set && !c.failing);
        const auto lines = run.host->lines();
        const auto told = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind("The archive attribute of " + quotedName(run.output) +
                                  " could not be set ",
                              0) == 0;
        });
        EXPECT_EQ(told != lines.end(), !c.told.empty());
        if (told != lines.end()) {
            EXPECT_NE(told->find(c.told), std::string::npos) << *told;
        }
    }
}

// A leftover of the same file's split, which the job removes before it writes, counts as
// free space: a card that holds one is not refused for want of the space it takes.
TEST(CopyDestination, WhatTheSplitRemovesFirstCountsAsFree)
{
    const uint64_t size = 2 * S + 5;
    for (const uint64_t shortBy : {0, 1}) {
        SCOPED_TRACE("short by " + std::to_string(shortBy));
        CopyTo run(size);
        ASSERT_EQ(::mkdir((run.output + ".partial").c_str(), 0755), 0);
        writeFile(run.output + ".partial/00", patternBytes(3 * S));
        const uint64_t freed = *bytesFreedByRemoving(run.fileSystem, run.output + ".partial");
        ASSERT_GE(freed, 3 * S);
        const uint64_t needed = 2 * size;
        run.fileSystem.freeBytesOf[run.destination] = needed - freed - shortBy;
        run.run();
        const auto lines = run.host->lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "old parts to remove first: " + std::to_string(freed)),
                  lines.end());
        if (shortBy == 0) {
            EXPECT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
            EXPECT_FALSE(exists(run.output + ".partial"));
            continue;
        }
        EXPECT_FALSE(run.host->completed);
        EXPECT_NE(run.host->statusText.find(std::to_string(needed - freed - 1) +
                                            " bytes are free, " + std::to_string(freed) +
                                            " more once the old parts there are removed."),
                  std::string::npos)
            << run.host->statusText;
        EXPECT_EQ(fileSize(run.output + ".partial/00"), 3 * S);
    }
}

}  // namespace
}  // namespace quorvel
