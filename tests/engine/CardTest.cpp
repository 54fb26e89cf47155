// Cards as users mount them: FAT32 and exFAT images through their FUSE drivers, an ext4
// image through fuse2fs and a folder through bindfs, none of which has a no-replace
// rename, and FAT32 and exFAT no hard links either. Small parts, real volumes.
#include "cli/AfterCancel.h"
#include "cli/RoomForAll.h"
#include "engine/Job.h"
#include "engine/NoReplaceMove.h"
#include "engine/OutputLayout.h"
#include "platform/QuotedName.h"
#include "platform/RangeCopier.h"
#include "support/ChildProcess.h"
#include "support/ForeignLock.h"
#include "support/FuseVolume.h"
#include "support/JobFixture.h"
#include "support/SplitFolderFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = 64 << 10;
constexpr int64_t kChunk = 16 << 10;
constexpr uint64_t kCardSize = 64 << 20;

struct Card {
    FuseKind kind;
    const char* name;
};
const Card kAllCards[] = {{FuseKind::fat32, "FAT32 through fusefat"},
                          {FuseKind::exfat, "exFAT through exfat-fuse"},
                          {FuseKind::ext4, "ext4 through fuse2fs"},
                          {FuseKind::bindfs, "bindfs"}};
const Card kFatCards[] = {{FuseKind::fat32, "FAT32 through fusefat"},
                          {FuseKind::exfat, "exFAT through exfat-fuse"}};

// A job's world: the file on the local disk, and a card mounted through FUSE with its own
// free space.
struct OnCard : JobFixture {
    explicit OnCard(FuseKind kind, uint64_t fileSize = 2 * S + 5, uint64_t cardSize = kCardSize,
                    uint64_t partSize = S)
        : JobFixture(partSize, kChunk, fileSize), card(kind, cardSize), splitSize(partSize)
    {
        fileSystem.freeBytesFigure.reset();
    }
    // A new host for each job, so that each one's account stands alone.
    std::shared_ptr<RecordingHost> newHost()
    {
        host = std::make_shared<RecordingHost>(queue, splitSize, kChunk, &fileSystem);
        host->transfer = transfer;
        return host;
    }
    void splitTo(const std::string& file, bool verify)
    {
        runBoundJob(
            [this, verify](const std::string& which, std::shared_ptr<JobHost> jobHost) {
                quorvel::runJob({JobKind::splitACopy, which, card.path(), verify, {}}, jobHost);
            },
            file, newHost());
    }
    // Joins the folder of parts into `into`, the card's root by default.
    void joinTo(const std::string& parts, bool verify, const std::string& into = "")
    {
        runBoundJob(
            [this, verify, into](const std::string& which, std::shared_ptr<JobHost> jobHost) {
                quorvel::runJob(
                    {JobKind::joinACopy, which, into.empty() ? card.path() : into, verify, {}},
                    jobHost);
            },
            parts, newHost());
    }
    // The folder of parts of the file, beside it on the local disk.
    void makeParts()
    {
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (uint64_t index = 0; index * splitSize < original.size(); ++index)
            writeFile(partPath(folder, static_cast<int64_t>(index)),
                      original.substr(index * splitSize, splitSize));
    }
    // Whether the folder of parts still holds the file, each part as it was.
    bool partsAsTheyWere() const
    {
        return joinParts(folder, static_cast<int64_t>(original.size() / splitSize) + 1) == original;
    }
    void run(Job job, const std::string& operand) { runJob(job, operand, newHost()); }
    bool accountHas(const std::string& text) const
    {
        const auto lines = host->lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    FuseVolume card;
    uint64_t splitSize;
    int64_t transfer = 0;
    std::string onCard = card.path() + "/Title_split.nsp";
};

// The skips of a table of cards, told once at the end.
struct Skipped {
    std::string reasons;
    bool add(const OnCard& run, const Card& card)
    {
        if (run.card.problem().empty())
            return false;
        reasons += std::string(reasons.empty() ? "" : "; ") + card.name + ": " + run.card.problem();
        return true;
    }
};

#define SKIP_IF_ANY(skipped)                                                                       \
    if (!(skipped).reasons.empty())                                                                \
    GTEST_SKIP() << "needs FUSE-mounted volumes: " << (skipped).reasons

// Runs `test` on each of `cards`, mounted afresh as OnCard(kind, sizes...); the cards that
// could not be mounted are named in the test's skip at the end.
template <class... Sizes>
void onEachCard(std::span<const Card> cards, const std::function<void(const Card&, OnCard&)>& test,
                Sizes... sizes)
{
    Skipped skipped;
    for (const Card& c : cards) {
        SCOPED_TRACE(c.name);
        OnCard run(c.kind, sizes...);
        if (!skipped.add(run, c))
            test(c, run);
    }
    SKIP_IF_ANY(skipped);
}

std::string mtoolsRead(const std::string& image, const std::string& path)
{
    const std::string copy = image + ".read";
    const std::string command = "mcopy -n -i '" + image + "' '::" + path + "' '" + copy + "'";
    if (std::system(command.c_str()) != 0)
        return "mcopy failed: " + command;
    std::string bytes = readFile(copy);
    std::filesystem::remove(copy);
    return bytes;
}

// What a FUSE daemon leaves for a file removed while open, and what a join leaves. The
// kernel tells the daemon of a file's last close after the close has returned, so a file
// removed at once stands hidden until that word arrives: only one that stays is a leftover.
void expectNoLeftovers(const std::string& folder)
{
    const auto hidden = [&] {
        const std::vector<std::string> names = listFolder(folder);
        return std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return name.find(".fuse_hidden") != std::string::npos;
        });
    };
    for (int waited = 0; waited < 200 && hidden(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const std::string& name : listFolder(folder)) {
        EXPECT_EQ(name.find(".fuse_hidden"), std::string::npos) << folder << "/" << name;
        EXPECT_EQ(name.find(".joining-"), std::string::npos) << folder << "/" << name;
        EXPECT_EQ(name.find(".partial"), std::string::npos) << folder << "/" << name;
    }
}

uint64_t clusterOf(const FuseVolume& card)
{
    struct statvfs vfs {};
    EXPECT_EQ(::statvfs(card.path().c_str(), &vfs), 0);
    return vfs.f_frsize;
}

uint64_t freeOn(const FuseVolume& card)
{
    struct statvfs vfs {};
    EXPECT_EQ(::statvfs(card.path().c_str(), &vfs), 0);
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// Another program's file that leaves exactly `bytes` free on an exFAT card, which
// allocates a file's clusters as it is lengthened.
void leaveFree(const FuseVolume& card, const std::string& name, uint64_t bytes)
{
    const std::string filler = card.path() + "/" + name;
    writeFile(filler, "");
    uint64_t length = 0;
    for (int tries = 0; tries < 4 && freeOn(card) != bytes; ++tries) {
        length += freeOn(card) - bytes;
        ASSERT_EQ(::truncate(filler.c_str(), static_cast<off_t>(length)), 0);
    }
    ASSERT_EQ(freeOn(card), bytes);
}

TEST(Cards, ASplitACopyOntoTheCardIsExactAndItsOwnToolsReadItBack)
{
    onEachCard(kAllCards, [&](const Card& c, OnCard& run) {
        const std::string other = run.dir / "Other.nsp";
        const std::string otherBytes = patternBytes(S + 7, 9);
        writeFile(other, otherBytes);

        run.splitTo(run.path, false);
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        const bool fat = c.kind == FuseKind::fat32 || c.kind == FuseKind::exfat;
        // Neither FUSE driver sets a folder's attributes; the account says how to.
        EXPECT_EQ(run.accountHas("The archive attribute of " + quotedName(run.onCard) +
                                 " could not be set"),
                  fat);
        EXPECT_EQ(run.accountHas("mattrib +a"), c.kind == FuseKind::fat32);
        run.splitTo(other, true);
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        EXPECT_TRUE(run.accountHas("Part 2 verified"));

        auto onTheCard = listFolder(run.card.path());
        std::erase(onTheCard, "lost+found");
        EXPECT_EQ(onTheCard, (std::vector<std::string>{"Other_split.nsp", "Title_split.nsp"}));
        EXPECT_EQ(listFolder(run.onCard), (std::vector<std::string>{"00", "01", "02"}));
        EXPECT_EQ(joinParts(run.onCard, 3), run.original);
        EXPECT_EQ(joinParts(run.card.path() + "/Other_split.nsp", 2), otherBytes);
        EXPECT_EQ(readFile(run.path), run.original);

        EXPECT_EQ(run.card.checkImage(), "");
        if (c.kind == FuseKind::fat32) {
            std::string read;
            for (const char* part : {"00", "01", "02"})
                read += mtoolsRead(run.card.image(), std::string("/Title_split.nsp/") + part);
            EXPECT_EQ(read, run.original);
        }
    });
}

// The advice for the archive attribute is what holds for the card: mtools for FAT32, no
// tool here for exFAT, and both where the card's kind cannot be told, as for a desktop
// user who cannot read the card's device and sees exFAT as a plain fuseblk.
TEST(Cards, TheArchiveAttributeAdviceIsTrueForTheCard)
{
    struct Case {
        Card card;
        bool kindUntold;
        const char* advice;
    };
    const Case cases[] = {
        {kFatCards[0], false,
         "needs it set with mtools' mattrib +a on the unmounted card (e.g. mattrib -i /dev/sdX1 "
         "+a '::/Title_split.nsp'), or the card reader's own tool."},
        {kFatCards[1], false,
         "needs it set on another system (on Windows, attrib +a), as no tool in this system's "
         "packages sets it on exFAT."},
        {kFatCards[1], true,
         "needs it set with mtools' mattrib +a on the unmounted card (e.g. mattrib -i /dev/sdX1 "
         "+a '::/Title_split.nsp') if the card is FAT32; what the card is could not be told "
         "(fuseblk, whose device could not be read), and no tool in this system's packages "
         "sets it on exFAT."},
    };
    Skipped skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card.name) + (c.kindUntold ? ", its kind untold" : ""));
        OnCard run(c.card.kind);
        if (skipped.add(run, c.card))
            continue;
        if (c.kindUntold)
            run.fileSystem.volumeKindFigure = classifyMount("fuseblk");
        run.splitTo(run.path, false);
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        const auto lines = run.host->lines();
        const auto told = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("The archive attribute of ");
        });
        ASSERT_NE(told, lines.end());
        EXPECT_TRUE(told->ends_with(c.advice)) << *told;
        EXPECT_EQ(joinParts(run.onCard, 3), run.original);
        EXPECT_EQ(run.card.checkImage(), "");
    }
    SKIP_IF_ANY(skipped);
}

// What stands at the folder's name is told as what it is: a file in the way is removed and
// named so (exFAT takes "Title_SPLIT.NSP" for "Title_split.nsp"), and an interrupted split
// in place, which is kept, is not counted as parts to remove.
TEST(Cards, WhatTheSplitRemovesFirstIsToldAsWhatItIs)
{
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "an interrupted split in place" : "a file in the way");
        OnCard run(FuseKind::exfat);
        SKIP_UNLESS_FUSE_MOUNTED(run.card);
        const std::string stopped = patternBytes(2 * S + 5, 4);
        if (interrupted) {
            ASSERT_EQ(::mkdir(run.onCard.c_str(), 0755), 0);
            writeFile(run.onCard + "/00", stopped);
        } else {
            writeFile(run.card.path() + "/Title_SPLIT.NSP", std::string(4096, 'u'));
        }
        run.splitTo(run.path, false);
        EXPECT_FALSE(run.accountHas("old parts to remove first"));
        if (interrupted) {
            EXPECT_FALSE(run.accountHas("to remove first"));
            ASSERT_TRUE(run.host->outcome);
            EXPECT_EQ(run.host->outcome->end, JobEnd::stoppedJobInTheWay);
            EXPECT_EQ(readFile(run.onCard + "/00"), stopped);
        } else {
            ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
            EXPECT_TRUE(run.accountHas("a file to remove first, at the folder's name " +
                                       quotedName(run.onCard) + ": "));
            EXPECT_EQ(listFolder(run.card.path()), std::vector<std::string>{"Title_split.nsp"});
            EXPECT_EQ(joinParts(run.onCard, 3), run.original);
        }
        EXPECT_EQ(run.card.checkImage(), "");
    }
}

// Split in place, join a copy and join in place on the card itself, each read by the
// next job the moment it ended, as a user who runs them back to back would. fusefat
// writes to the wrong place in a file it has shortened: the jobs in place refuse there.
TEST(Cards, EveryJobWorksOnTheCardAndTheNextFindsItsFolderAsLeft)
{
    onEachCard(
        kAllCards,
        [&](const Card& c, OnCard& run) {
            const std::string file = run.card.path() + "/Title.nsp";
            const bool cuts = c.kind != FuseKind::fat32;
            const auto refusal = [](const std::string& folder) {
                return " cannot run in " + quotedName(folder) +
                       ": its volume's driver (fuse.fusefat) does not write correctly into a file "
                       "it "
                       "has shortened";
            };
            writeFile(file, run.original);

            run.run(jobs::splitInPlace, file);
            if (cuts) {
                ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
                EXPECT_FALSE(exists(file));
            } else {
                EXPECT_NE(run.host->statusText.find("A split in place" + refusal(run.card.path())),
                          std::string::npos)
                    << run.host->statusText;
                EXPECT_EQ(readFile(file), run.original);
                ASSERT_EQ(::unlink(file.c_str()), 0);
                run.splitTo(run.path, false);
                ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
            }
            const SplitFolder split = modelOf(run.onCard, S);
            EXPECT_EQ(split.state, SplitFolderState::complete) << split.problem;
            EXPECT_EQ(split.parts.size(), 4u);
            EXPECT_EQ(bytesOf(split), run.original);

            run.run(jobs::joinACopy, run.onCard);
            ASSERT_EQ(run.host->joinedFile, file) << ::testing::PrintToString(run.host->posted);
            EXPECT_EQ(readFile(file), run.original);
            EXPECT_EQ(modelOf(run.onCard, S).state, SplitFolderState::complete);
            ASSERT_EQ(::unlink(file.c_str()), 0);

            run.run(jobs::joinInPlace, run.onCard);
            if (cuts) {
                ASSERT_EQ(run.host->joinedFile, file) << ::testing::PrintToString(run.host->posted);
                EXPECT_EQ(readFile(file), run.original);
                auto left = listFolder(run.card.path());
                std::erase(left, "lost+found");
                EXPECT_EQ(left, std::vector<std::string>{"Title.nsp"});
            } else {
                EXPECT_NE(run.host->statusText.find("A join in place" + refusal(run.onCard)),
                          std::string::npos)
                    << run.host->statusText;
                EXPECT_EQ(bytesOf(modelOf(run.onCard, S)), run.original);
            }
            EXPECT_EQ(run.card.checkImage(), "");
        },
        3 * S + 5);
}

const Card kCardsWithoutNoReplace[] = {{FuseKind::exfat, "exFAT through exfat-fuse"},
                                       {FuseKind::ext4, "ext4 through fuse2fs"},
                                       {FuseKind::bindfs, "bindfs"}};

constexpr const char* kStrace = "/usr/bin/strace";

// Runs a child with small parts, killed at its `when`-th renameat(2) as a crash there would
// kill it: where the volume has no no-replace rename, the publish step reserves the name
// first and then renames onto it with the plain rename, the one renameat does.
void killAtRename(int when, const std::string& child, const std::string& operand,
                  const std::string& mode = "", const std::string& into = "")
{
    std::vector<std::string> argv = {kStrace,
                                     "-f",
                                     "-qq",
                                     "-o",
                                     "/dev/null",
                                     "-e",
                                     "trace=renameat",
                                     "-e",
                                     "inject=renameat:signal=SIGKILL:when=" + std::to_string(when),
                                     child,
                                     operand,
                                     std::to_string(S),
                                     std::to_string(kChunk),
                                     "0"};
    if (!mode.empty())
        argv.push_back(mode);
    if (!into.empty())
        argv.push_back(into);
    const ChildResult result = runProgram(argv);
    EXPECT_EQ(result.exitStatus, -1) << "not killed: " << result.out << result.err;
}

// A join or a split in place killed between reserving the name and the rename onto it: the
// placeholder left (an empty file, or an empty "00") is recognised by the commands that
// come after, which finish the job or put the file back, bit for bit.
TEST(Cards, AKillAtThePublishRenameLeavesAPlaceholderTheNextCommandRecognises)
{
    if (::access(kStrace, X_OK) != 0)
        GTEST_SKIP() << "needs strace";
    const auto partsOnCard = [](OnCard& run) {
        ASSERT_EQ(::mkdir(run.onCard.c_str(), 0755), 0);
        for (uint64_t index = 0; index * S < run.original.size(); ++index)
            writeFile(partPath(run.onCard, static_cast<int64_t>(index)),
                      run.original.substr(index * S, S));
    };
    onEachCard(kCardsWithoutNoReplace, [&](const Card&, OnCard& run) {
        const std::string file = run.card.path() + "/Title.nsp";
        SCOPED_TRACE("join in place");
        partsOnCard(run);
        killAtRename(1, QUORVEL_JOIN_CRASH_CHILD_PATH, run.onCard);
        ASSERT_EQ(fileSize(file), 0u);
        ASSERT_EQ(listFolder(run.onCard), std::vector<std::string>{"00"});
        run.run(jobs::joinInPlace, run.onCard);
        ASSERT_EQ(run.host->joinedFile, file) << ::testing::PrintToString(run.host->posted);
        EXPECT_TRUE(run.accountHas(quotedName(file) + " was empty: the name a join reserved"));
        EXPECT_EQ(readFile(file), run.original);
        EXPECT_FALSE(exists(run.onCard));
        expectNoLeftovers(run.card.path());
        ASSERT_EQ(::unlink(file.c_str()), 0);
    });
    // Then either join: the join in place too removes the stopped one's whole file, which no
    // join would come back for once the parts are moved out.
    for (const Job job : {jobs::joinACopy, jobs::joinInPlace}) {
        const bool inPlace = job == jobs::joinInPlace;
        onEachCard(inPlace ? std::span<const Card>(kCardsWithoutNoReplace) : kAllCards,
                   [&](const Card&, OnCard& run) {
                       const std::string file = run.card.path() + "/Title.nsp";
                       SCOPED_TRACE(inPlace ? "join a copy, then a join in place"
                                            : "join a copy, then again");
                       partsOnCard(run);
                       killAtRename(1, QUORVEL_JOIN_CRASH_CHILD_PATH, run.onCard, "copy");
                       ASSERT_EQ(fileSize(file), 0u);
                       run.run(job, run.onCard);
                       ASSERT_EQ(run.host->joinedFile, file)
                           << ::testing::PrintToString(run.host->posted);
                       EXPECT_TRUE(run.accountHas(", left by a join that was stopped"));
                       EXPECT_EQ(readFile(file), run.original);
                       if (inPlace) {
                           EXPECT_FALSE(exists(run.onCard));
                       } else {
                           EXPECT_EQ(bytesOf(modelOf(run.onCard, S)), run.original);
                       }
                       expectNoLeftovers(run.card.path());
                   });
    }
    // The split in place reserves its folder's name, then "00" in it.
    for (const int rename : {1, 2}) {
        for (const Job job : {jobs::resumeSplit, jobs::joinInPlace, jobs::splitInPlace}) {
            onEachCard(kCardsWithoutNoReplace, [&](const Card&, OnCard& run) {
                const std::string file = run.card.path() + "/Title.nsp";
                SCOPED_TRACE("split in place killed at rename " + std::to_string(rename) +
                             ", then job " + std::to_string(static_cast<int>(job.kind)));
                writeFile(file, run.original);
                killAtRename(rename, QUORVEL_CRASH_CHILD_PATH, file);
                ASSERT_EQ(readFile(file), run.original);
                if (rename == 1) {
                    ASSERT_TRUE(listFolder(run.onCard).empty() && exists(run.onCard + ".new"));
                } else {
                    ASSERT_EQ(fileSize(run.onCard + "/00"), 0u);
                }
                run.run(job, job == jobs::splitInPlace ? file : run.onCard);
                if (job == jobs::joinInPlace) {
                    ASSERT_EQ(run.host->joinedFile, file)
                        << ::testing::PrintToString(run.host->posted);
                    EXPECT_TRUE(run.accountHas("stopped before it moved the file into its folder"));
                    EXPECT_EQ(readFile(file), run.original);
                    EXPECT_FALSE(exists(run.onCard));
                } else {
                    ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
                    EXPECT_FALSE(exists(file));
                    const SplitFolder split = modelOf(run.onCard, S);
                    EXPECT_EQ(split.state, SplitFolderState::complete) << split.problem;
                    EXPECT_EQ(bytesOf(split), run.original);
                }
                EXPECT_FALSE(exists(run.onCard + ".new"));
                expectNoLeftovers(run.card.path());
            });
        }
    }
}

// The one publish step of every job, where the volume has neither a no-replace rename nor
// hard links: a free name is taken, a taken one is refused and both stay as they were.
TEST(Cards, ThePublishStepNeverReplacesWhatStandsAtTheName)
{
    onEachCard(kAllCards, [&](const Card&, OnCard& run) {
        FileSystem& fileSystem = run.fileSystem;
        const std::string at = run.card.path();
        std::filesystem::create_directories(at + "/folder");
        writeFile(at + "/folder/00", "first");
        writeFile(at + "/folder/01", "second");
        writeFile(at + "/file", "mine");
        writeFile(at + "/theirs", "theirs");
        std::filesystem::create_directories(at + "/empty");

        ASSERT_TRUE(moveItemNoReplace(fileSystem, at + "/folder", at + "/published"));
        EXPECT_EQ(listFolder(at + "/published"), (std::vector<std::string>{"00", "01"}));
        EXPECT_EQ(readFile(at + "/published/00") + readFile(at + "/published/01"), "firstsecond");
        ASSERT_TRUE(moveItemNoReplace(fileSystem, at + "/file", at + "/named"));
        EXPECT_EQ(readFile(at + "/named"), "mine");
        EXPECT_EQ(fileSystem.infoAt(at + "/named")->links, 1u) << "renamed, not linked";

        const std::pair<const char*, const char*> taken[] = {{"/published", "/empty"},
                                                             {"/published", "/theirs"},
                                                             {"/named", "/theirs"},
                                                             {"/named", "/empty"}};
        for (const auto& [from, to] : taken) {
            SCOPED_TRACE(std::string(from) + " onto " + to);
            auto moved = moveItemNoReplace(fileSystem, at + from, at + to);
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().code(), EEXIST);
        }
        auto left = listFolder(at);
        std::erase(left, "lost+found");
        EXPECT_EQ(left, (std::vector<std::string>{"empty", "named", "published", "theirs"}));
        EXPECT_EQ(readFile(at + "/theirs"), "theirs");
        EXPECT_EQ(readFile(at + "/named"), "mine");
        EXPECT_TRUE(listFolder(at + "/empty").empty());
    });
}

TEST(Cards, ANameTheCardCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    onEachCard(kFatCards, [&](const Card& c, OnCard& run) {
        const std::string file = run.dir / "Why: not?.nsp";
        writeFile(file, run.original);
        run.splitTo(file, false);
        EXPECT_FALSE(run.host->completed);
        EXPECT_EQ(run.host->statusText,
                  "The folder 'Why: not?_split.nsp' cannot be made in " +
                      quotedName(run.card.path()) + ": its name has the character ':', which " +
                      (c.kind == FuseKind::fat32 ? "FAT" : "exFAT") +
                      " does not allow. Rename the file or choose another folder. Nothing was "
                      "written.");
        EXPECT_TRUE(listFolder(run.card.path()).empty());
        EXPECT_EQ(readFile(file), run.original);
    });
}

// A name's length as the card counts it, in UTF-16 units, not in bytes: 83 × '漢' is 259
// bytes and 93 units; the unfinished folder is cut to fit where only the final name does.
// A name too long, or one that is no UTF-8 and so has no name there, is refused up front.
TEST(Cards, NamesAreCountedAsTheCardCountsThem)
{
    std::string kanji;
    for (int i = 0; i < 83; ++i)
        kanji += "漢";
    struct Case {
        std::string stem;
        std::string refusal;  // after the folder's quoted name; empty for a split
    };
    const Case cases[] = {
        {kanji, ""},
        {std::string(245, 'n'), ""},
        {std::string(246, 'n'),
         " would be 256 UTF-16 units long, and a name there may have 255. Give the file a "
         "shorter name and split it again. Nothing was changed."},
        {"G\xff\xfeme",
         " cannot be made in CARD: its name has a byte that is not UTF-8 text (0xFF), which "
         "exFAT does not allow. Rename the file or choose another folder. Nothing was written."},
    };
    Skipped skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem.size());
        OnCard run(FuseKind::exfat);
        if (skipped.add(run, kFatCards[1]))
            break;
        const std::string file = run.dir / (c.stem + ".nsp");
        ASSERT_EQ(::rename(run.path.c_str(), file.c_str()), 0);
        run.splitTo(file, false);
        const std::string folder = c.stem + "_split.nsp";
        if (c.refusal.empty()) {
            ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
            EXPECT_EQ(listFolder(run.card.path()), std::vector<std::string>{folder});
            EXPECT_EQ(joinParts(run.card.path() + "/" + folder, 3), run.original);
        } else {
            std::string expected = c.refusal;
            if (const auto at = expected.find("CARD"); at != std::string::npos)
                expected.replace(at, 4, quotedName(run.card.path()));
            const std::string prefix = c.refusal.starts_with(" would")
                                           ? "The file's name is too long for the folder of "
                                             "its parts: "
                                           : "The folder ";
            EXPECT_EQ(run.host->statusText, prefix + quotedName(folder) + expected);
            EXPECT_TRUE(listFolder(run.card.path()).empty());
            // No word of a removal or of a call that failed: the size, the free space,
            // the calculating line and the refusal.
            EXPECT_EQ(run.host->lines().size(), 5u) << ::testing::PrintToString(run.host->lines());
        }
        EXPECT_EQ(readFile(file), run.original);
        EXPECT_EQ(run.card.checkImage(), "");
    }
    SKIP_IF_ANY(skipped);
}

// A cancel closes what it wrote before it removes it: a FUSE daemon keeps a file removed
// while open as a hidden entry, and its folder could not go.
TEST(Cards, ACancelLeavesNothingButWhatTheJobPromises)
{
    Skipped skipped;
    for (const Card& c : kFatCards) {
        for (const char* job :
             {"split a copy", "split a copy, verified", "split in place", "join a copy"}) {
            // fusefat refuses a split in place.
            if (c.kind == FuseKind::fat32 && std::string_view(job) == "split in place")
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + job);
            OnCard run(c.kind, 3 * S + 5);
            if (skipped.add(run, c))
                break;
            const std::string file = run.card.path() + "/Title.nsp";
            const std::string_view which = job;
            if (which == "join a copy") {
                ASSERT_EQ(::mkdir(run.onCard.c_str(), 0755), 0);
                for (int64_t index = 0; index < 4; ++index)
                    writeFile(partPath(run.onCard, index), run.original.substr(index * S, S));
            } else if (which == "split in place")
                writeFile(file, run.original);
            const bool verified = which == "split a copy, verified";
            // A verified split is cancelled while part 00 is read back from the card, beside
            // the copy of 01.
            if (verified) {
                run.fileSystem.afterRead = [&](const File& part, uint64_t, std::span<char>) {
                    if (part.path().ends_with("/00"))
                        run.host->cancellation().cancel();
                };
            } else {
                run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
                    if (offset % S == S / 2)
                        run.host->cancellation().cancel();
                };
            }
            if (which.starts_with("split a copy"))
                run.splitTo(run.path, verified);
            else if (which == "split in place")
                run.run(jobs::splitInPlace, file);
            else
                run.run(jobs::joinACopy, run.onCard);
            EXPECT_FALSE(run.host->completed);
            EXPECT_TRUE(run.host->joinedFile.empty());
            expectNoLeftovers(run.card.path());
            if (which.starts_with("split a copy")) {
                EXPECT_EQ(run.host->statusText, "Split cancelled. The file was left as it was.");
                EXPECT_TRUE(listFolder(run.card.path()).empty());
            } else {
                expectNoLeftovers(run.onCard);
                const SplitFolder left = modelOf(run.onCard, S);
                EXPECT_TRUE(left.isSplitFolder()) << left.problem;
                if (which == "split in place") {
                    EXPECT_EQ(bytesOf(left), run.original);
                }
            }
        }
    }
    SKIP_IF_ANY(skipped);
}

// A card pulled out (a lazy unmount: writes still go, into a volume no one can reach) or
// its driver killed, in the middle of the first part: never a part told done, never
// completion, the file as it was.
TEST(Cards, ACardGoneMidWriteIsNeverCompleted)
{
    Skipped skipped;
    for (const Card& c : kFatCards) {
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (killed ? ", driver killed" : ", pulled out"));
            OnCard run(c.kind, 3 * S + 5);
            if (skipped.add(run, c))
                break;
            bool gone = false;
            run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
                if (gone || offset != S / 2)
                    return;
                gone = true;
                if (killed)
                    run.card.killDaemon();
                else
                    ::umount2(run.card.path().c_str(), MNT_DETACH);
            };
            run.splitTo(run.path, false);
            EXPECT_TRUE(gone);
            EXPECT_FALSE(run.host->completed);
            EXPECT_EQ(run.host->statusText,
                      quotedName(run.card.path()) +
                          " was removed or unmounted while the parts were written (was the card "
                          "taken out?), so the split was not completed. The file was left as it "
                          "was.");
            EXPECT_FALSE(run.accountHas("completed"));
            for (const std::string& moment : run.host->moments())
                EXPECT_NE(moment.rfind("part ", 0), 0u) << moment;
            EXPECT_EQ(readFile(run.path), run.original);
            EXPECT_EQ(listFolder(run.dir.path()), std::vector<std::string>{"Title.nsp"});
            // Out of reach, so not removed: named for when the card is back.
            ASSERT_TRUE(run.host->outcome);
            EXPECT_EQ(run.host->outcome->leftBehind, run.onCard + ".partial");
        }
    }
    SKIP_IF_ANY(skipped);
}

// A card whose driver dies during a job in place or a join: the outcome says that the card
// could not be reached, never what it holds, and the advice names the card and the
// commands that go on once it is back.
TEST(Cards, ACardGoneDuringAJobOnItIsNamedWithTheCommandsThatGoOn)
{
    struct Case {
        const char* job;
        Job run;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {"split in place",
         jobs::splitInPlace,
         {"To finish the split: quorvel-split --resume FOLDER",
          "To undo it:          quorvel-join --in-place FOLDER"}},
        {"join a copy", jobs::joinACopy, {"To join it:          quorvel-join --copy FOLDER"}},
        {"join in place",
         jobs::joinInPlace,
         {"To finish the join:  quorvel-join --in-place FOLDER",
          "To undo it:          quorvel-split --resume FOLDER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        OnCard run(FuseKind::exfat, 3 * S + 5);
        SKIP_UNLESS_FUSE_MOUNTED(run.card);
        const std::string file = run.card.path() + "/Title.nsp";
        const bool splits = std::string_view(c.job) == "split in place";
        if (splits) {
            writeFile(file, run.original);
        } else {
            ASSERT_EQ(::mkdir(run.onCard.c_str(), 0755), 0);
            for (int64_t index = 0; index < 4; ++index)
                writeFile(partPath(run.onCard, index), run.original.substr(index * S, S));
        }
        bool killed = false;
        run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
            const bool midPart = splits ? offset == 2 * S + S / 2
                                        : in.path().ends_with("/01") && offset == S / 2;
            if (!killed && midPart) {
                killed = true;
                run.card.killDaemon();
            }
        };
        run.run(c.run, splits ? file : run.onCard);
        EXPECT_TRUE(killed);
        EXPECT_FALSE(run.host->completed);
        EXPECT_TRUE(run.host->joinedFile.empty());
        ASSERT_TRUE(run.host->outcome);
        EXPECT_TRUE(run.host->outcome->volumeGone);
        const std::string options = std::string_view(c.job) == "join a copy" ? "--copy"
                                                                             : "--in-place";
        std::vector<std::string> expected = {
            "The card that holds " + quotedName(run.onCard) +
            " could not be reached when the job stopped (was it taken out?). Once it is back:"};
        for (std::string command : c.commands) {
            command.replace(command.find("FOLDER"), 6, quotedName(run.onCard));
            expected.push_back(command);
        }
        EXPECT_EQ(cli::adviceAfter(*run.host->outcome, {options, {}}), expected);
    }
}

// Through FUSE a write through the page cache reaches the daemon page by page, so whole
// blocks go to a card around the cache where its daemon takes them; the bytes are exact
// either way.
TEST(Cards, WholeBlocksGoOntoTheCardAroundThePageCache)
{
    constexpr uint64_t length = 8 << 20;
    TempDir dir(diskScratch());
    const std::string bytes = patternBytes(length + 100);
    writeFile(dir / "in", bytes);
    for (const Card& c : kAllCards) {
        SCOPED_TRACE(c.name);
        FuseVolume card(c.kind, 64 << 20);
        SKIP_UNLESS_FUSE_MOUNTED(card);
        PosixFileSystem fileSystem;
        auto in = fileSystem.open(dir / "in", OpenMode::read);
        auto out = fileSystem.open(card.path() + "/out", OpenMode::createTruncate);
        ASSERT_TRUE(in && out);
        // As a job moves it: the way is decided for the card, not told.
        auto moved = RangeCopier(fileSystem).copy(*in, 0, *out, 0, length + 100);
        ASSERT_TRUE(moved && *moved == length + 100);
        // The unaligned end goes through the cache.
        EXPECT_LE(cachedPages(card.path() + "/out"), 1u);
        ASSERT_TRUE(fileSystem.close(*out) && fileSystem.close(*in));
        EXPECT_TRUE(readFile(card.path() + "/out") == bytes);
    }
}

// Through bindfs over fusefat the card's rules hold as on fusefat itself: a folder is
// moved by its files, which fusefat would lose in a rename.
TEST(Cards, ThroughALayerOverTheCardItsRulesHold)
{
    OnCard run(FuseKind::bindfsOverFat32);
    SKIP_UNLESS_FUSE_MOUNTED(run.card);
    run.splitTo(run.path, true);
    ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
    EXPECT_EQ(listFolder(run.card.path()), std::vector<std::string>{"Title_split.nsp"});
    EXPECT_EQ(joinParts(run.onCard, 3), run.original);
    EXPECT_EQ(run.card.checkImage(), "");
}

// Where a FUSE mount names neither its driver nor a folder it shows, the longest file is
// found by a file made a part's size long, sparse, and removed at once: refused (a file
// size limit stands in for a card's), the split is refused before anything is written;
// taken, the split goes on and no trace of it is left.
TEST(Cards, WhereTheKindTellsNoLimitAFileOfAPartsSizeFindsIt)
{
    for (const bool limited : {true, false}) {
        SCOPED_TRACE(limited ? "a part's size refused" : "a part's size taken");
        OnCard run(FuseKind::bindfs);
        SKIP_UNLESS_FUSE_MOUNTED(run.card);
        run.fileSystem.volumeKindFigure = classifyMount("fuse");
        std::vector<std::string> probed;
        run.fileSystem.beforeCreate = [&](const File&, const std::string& name) {
            if (name == "00")
                probed = listFolder(run.card.path());
        };
        {
            std::optional<FileSizeLimit> limit;
            if (limited)
                limit.emplace(S / 2);
            run.splitTo(run.path, false);
        }
        if (limited) {
            EXPECT_EQ(run.host->statusText,
                      "The parts cannot be written into " + quotedName(run.card.path()) +
                          ": its volume (fuse) holds no file of " + std::to_string(S) +
                          " bytes, a part's size (a file made that long there was refused: File "
                          "too large). Mount the card with another driver or choose another "
                          "folder. Nothing was written.");
            EXPECT_TRUE(listFolder(run.card.path()).empty());
            continue;
        }
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(probed, std::vector<std::string>{"Title_split.nsp.partial"});
        EXPECT_EQ(listFolder(run.card.path()), std::vector<std::string>{"Title_split.nsp"});
        EXPECT_EQ(joinParts(run.onCard, 3), run.original);
    }
}

// exFAT tells its free space, and a card too small is refused with both figures before a
// byte is written; fusefat tells none, so the card's end stops the split as a failed write
// (EPERM: fusefat's word for a full card).
TEST(Cards, ACardTooSmallIsRefusedOrStoppedNeverCompleted)
{
    onEachCard(
        kFatCards,
        [&](const Card& c, OnCard& run) {
            // Parts of 8 MiB, moved 1 MiB a write: fusefat slows down with every file a
            // folder holds.
            run.transfer = 1 << 20;
            run.splitTo(run.path, false);
            EXPECT_FALSE(run.host->completed);
            const std::string& said = run.host->statusText;
            if (c.kind == FuseKind::exfat) {
                // Six whole parts, their folder, the placeholder and the two names.
                EXPECT_EQ(said.rfind("Not enough free space in " + quotedName(run.card.path()) +
                                         ": the parts need " +
                                         std::to_string((48 << 20) + 3 * clusterOf(run.card)) +
                                         " bytes there, and ",
                                     0),
                          0u)
                    << said;
                EXPECT_NE(said.find(" bytes are free."), std::string::npos) << said;
                EXPECT_TRUE(listFolder(run.card.path()).empty());
            } else {
                EXPECT_TRUE(run.accountHas("free space: not told by the volume"));
                EXPECT_NE(said.find("could not be written"), std::string::npos) << said;
            }
            EXPECT_EQ(readFile(run.path), run.original);
        },
        48 << 20, 40 << 20, 8 << 20);
}

// The room asked for is what the card allocates: whole clusters for every part, one for
// their folder and one for the placeholder of the publish step, and the names of both.
// One cluster short is refused before anything is written; exactly that much completes.
TEST(Cards, TheRoomAskedForIsWhatTheCardAllocates)
{
    OnCard run(FuseKind::exfat, 3 * S + 5);
    SKIP_UNLESS_FUSE_MOUNTED(run.card);
    const uint64_t cluster = clusterOf(run.card);
    // Three whole parts, a part of 5 bytes, the folder, the placeholder, the names.
    const uint64_t needed = 3 * S + 4 * cluster;
    for (const uint64_t free : {needed - cluster, needed}) {
        SCOPED_TRACE(free);
        leaveFree(run.card, "theirs", free);
        run.splitTo(run.path, true);
        const auto onTheCard = listFolder(run.card.path());
        if (free < needed) {
            EXPECT_EQ(run.host->statusText, "Not enough free space in " +
                                                quotedName(run.card.path()) + ": the parts need " +
                                                std::to_string(needed) + " bytes there, and " +
                                                std::to_string(free) + " bytes are free.");
            EXPECT_EQ(onTheCard, std::vector<std::string>{"theirs"});
            continue;
        }
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(onTheCard, (std::vector<std::string>{"Title_split.nsp", "theirs"}));
        EXPECT_EQ(joinParts(run.onCard, 4), run.original);
    }
    EXPECT_EQ(run.card.checkImage(), "");
}

// The failures a job onto the card meets in the tables below: another program fills the
// card once the copy has reached `offset` of what it reads, or a write fails (and, with
// `removalToo`, so does the removal of what the job wrote).
std::function<void(OnCard&)> cardFilledAt(uint64_t offset)
{
    return [offset](OnCard& run) {
        run.fileSystem.beforeCopy = [&run, offset](const File&, uint64_t at) {
            if (at == offset)
                leaveFree(run.card, "theirs", 0);
        };
    };
}

std::function<void(OnCard&)> writeFails(bool removalToo)
{
    return [removalToo](OnCard& run) {
        run.fileSystem.failCall("copyRange", 3, EIO);
        if (removalToo)
            run.fileSystem.failCall("removeIn", 1, EIO);
    };
}

// However a split a copy fails on a card that can still be reached, what only it wrote
// goes, as after a cancel, and the account says so; where it could not go, or the card
// was pulled, the outcome and the account name what was left and where.
TEST(Cards, AFailedSplitOntoTheCardLeavesNothingItDoesNotName)
{
    struct Case {
        const char* name;
        std::function<void(OnCard&)> arrange;
        const char* saying;
        bool removalFails = false;
    };
    const Case cases[] = {
        {"the card filled by another program", cardFilledAt(S + S / 2), "No space left on device"},
        {"a write fails", writeFails(false), "Part 00 could not be written: Input/output error"},
        {"part 01 reads back otherwise",
         [](OnCard& run) {
             const std::string part = run.card.path() + "/Title_split.nsp.partial/01";
             run.fileSystem.afterRead = [part](const File& file, uint64_t offset,
                                               std::span<char> bytes) {
                 if (file.path() == part && offset == 0)
                     bytes[7] ^= 0x20;
             };
         },
         "Part 01 did not read back as it was written"},
        {"a write fails, and so does the removal", writeFails(true),
         "Part 00 could not be written: Input/output error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnCard run(FuseKind::exfat, 3 * S + 5);
        SKIP_UNLESS_FUSE_MOUNTED(run.card);
        c.arrange(run);
        run.splitTo(run.path, true);
        EXPECT_FALSE(run.host->completed);
        EXPECT_NE(run.host->statusText.find(c.saying), std::string::npos) << run.host->statusText;
        ASSERT_TRUE(run.host->outcome);
        const std::string unfinished = run.onCard + ".partial";
        auto onTheCard = listFolder(run.card.path());
        std::erase(onTheCard, "theirs");
        if (c.removalFails) {
            EXPECT_EQ(run.host->outcome->leftBehind, unfinished);
            EXPECT_TRUE(run.accountHas("The unfinished parts in " + quotedName(unfinished) +
                                       " could not be removed: Input/output error."));
            EXPECT_EQ(onTheCard, std::vector<std::string>{"Title_split.nsp.partial"});
        } else {
            EXPECT_EQ(run.host->outcome->leftBehind, "");
            EXPECT_TRUE(run.accountHas("The unfinished parts in " + quotedName(unfinished) +
                                       " were removed."));
            EXPECT_TRUE(onTheCard.empty()) << ::testing::PrintToString(onTheCard);
            expectNoLeftovers(run.card.path());
        }
        EXPECT_EQ(readFile(run.path), run.original);
        EXPECT_EQ(run.card.checkImage(), "");
    }
}

// The room for several files onto one card counts what each job removes first and leaves
// out a file its job refuses: refreshing a full card with the same files goes through, and
// so does a file beside one whose name the card can never hold.
TEST(Cards, TheRoomForSeveralFilesCountsWhatGoesAndWhatCannotCome)
{
    OnCard run(FuseKind::exfat, 3 * S + 5);
    SKIP_UNLESS_FUSE_MOUNTED(run.card);
    const std::string otherBytes = patternBytes(3 * S + 5, 9);
    const std::string other = run.dir / "Other.nsp";
    const std::string third = run.dir / "Third.nsp";
    const std::string unusable = run.dir / "G:me.nsp";
    for (const std::string& file : {other, third, unusable})
        writeFile(file, otherBytes);
    const uint64_t oneFile = 3 * S + 4 * clusterOf(run.card);
    const auto roomFor = [&](const std::vector<std::string>& files) {
        std::vector<JobRequest> requests;
        for (const std::string& file : files)
            requests.push_back({JobKind::splitACopy, file, run.card.path(), false, {}, {}});
        return cli::roomProblemForAll(*run.newHost(), requests);
    };

    // Room for one and a half files: two new ones do not fit, one beside a name the card
    // never takes does.
    leaveFree(run.card, "theirs", oneFile + oneFile / 2);
    EXPECT_EQ(roomFor({run.path, other}),
              "Not enough free space in " + quotedName(run.card.path()) +
                  " for the 2 files split there: their parts need " + std::to_string(2 * oneFile) +
                  " bytes, and " + std::to_string(oneFile + oneFile / 2) +
                  " bytes are free. Nothing was written.");
    EXPECT_EQ(roomFor({unusable, run.path}), "");

    // Both on the card, less than a file's room left: split again, each replaces its own.
    leaveFree(run.card, "theirs", 2 * oneFile + oneFile / 2);
    for (const std::string& file : {run.path, other}) {
        run.splitTo(file, false);
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
    }
    ASSERT_LT(freeOn(run.card), oneFile);
    EXPECT_EQ(roomFor({run.path, other}), "");
    EXPECT_NE(roomFor({run.path, other, third}), "");
    for (const std::string& file : {run.path, other}) {
        run.splitTo(file, true);
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
    }
    auto onTheCard = listFolder(run.card.path());
    EXPECT_EQ(onTheCard,
              (std::vector<std::string>{"Other_split.nsp", "Title_split.nsp", "theirs"}));
    EXPECT_EQ(joinParts(run.onCard, 4), run.original);
    EXPECT_EQ(joinParts(run.card.path() + "/Other_split.nsp", 4), otherBytes);
    EXPECT_EQ(run.card.checkImage(), "");
}

// A join from the computer's folder of parts onto the card, with and without the read-back:
// the card's file is the parts' bytes end to end, the parts are as they were, and nothing
// else is left on the card, which its own check finds clean.
TEST(Cards, AJoinIntoTheCardIsExactWithAndWithoutVerify)
{
    onEachCard(kAllCards, [&](const Card&, OnCard& run) {
        run.makeParts();
        const std::string file = run.card.path() + "/Title.nsp";
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(verify ? "verified" : "not verified");
            run.joinTo(run.folder, verify);
            ASSERT_EQ(run.host->joinedFile, file) << ::testing::PrintToString(run.host->posted);
            EXPECT_EQ(run.accountHas("Part 02 verified"), verify);
            EXPECT_TRUE(readFile(file) == joinParts(run.folder, 3));
            EXPECT_TRUE(run.partsAsTheyWere());
            EXPECT_EQ(listFolder(run.folder), (std::vector<std::string>{"00", "01", "02"}));
            auto onTheCard = listFolder(run.card.path());
            std::erase(onTheCard, "lost+found");
            EXPECT_EQ(onTheCard, std::vector<std::string>{"Title.nsp"});
            ASSERT_EQ(::unlink(file.c_str()), 0);
        }
        EXPECT_EQ(run.card.checkImage(), "");
    });
}

// What the folder chosen cannot take is refused before anything is written there: a name
// the card's rules refuse, a file that stands at the name, a cluster less room than the
// file, its clusters and its names take (exactly that room completes), and, from the card
// onto the computer, a name that the card counts in fewer units than the disk's bytes.
TEST(Cards, AJoinTheCardCannotTakeIsRefusedBeforeAnythingIsWritten)
{
    std::string kanji;
    for (int i = 0; i < 85; ++i)
        kanji += "漢";
    struct Case {
        const char* name;
        std::string stem = "Title";
        // What stands on the card before the join: its name, and its bytes.
        std::string theirs;
        std::string theirBytes;
        // A cluster less than the room needed is left free, or exactly that room.
        std::optional<int64_t> clustersOverNeeded;
        std::string refusal;  // "CARD" for the quoted path joined into; empty for a join
        // The parts on the card, joined into the local disk's folder.
        bool fromTheCard = false;
    };
    const Case cases[] = {
        {"a name exFAT refuses", "Why: not?", "", "", std::nullopt,
         "The file 'Why: not?.nsp' cannot be made in CARD: its name has the character ':', "
         "which exFAT does not allow. Rename the folder of parts or choose another folder. "
         "Nothing was joined."},
        {"a file at the name", "Title", "Title.nsp", "mine", std::nullopt,
         "CARD/Title.nsp already exists, and a join never replaces a file. Nothing was joined."},
        {"a cluster short", "Title", "", "", -1, "room"},
        {"the room exactly", "Title", "", "", 0, ""},
        {"a name too long for the computer's disk", kanji, "", "", std::nullopt,
         "The joined file's name is too long for CARD: '" + kanji +
             ".nsp' would be 259 bytes long, and a name there may have 255. Rename the folder "
             "of parts or choose another folder. Nothing was joined.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnCard run(FuseKind::exfat, 3 * S + 5);
        SKIP_UNLESS_FUSE_MOUNTED(run.card);
        run.folder = (c.fromTheCard ? run.card.path() : run.dir.path()) + "/" + c.stem +
                     "_split.nsp";
        run.makeParts();
        const std::string card = c.fromTheCard ? run.dir.path() : run.card.path();
        if (!c.theirs.empty())
            writeFile(card + "/" + c.theirs, c.theirBytes);
        // The file's clusters and one for the names the publish step adds.
        const uint64_t cluster = clusterOf(run.card);
        const uint64_t needed = (run.original.size() + cluster - 1) / cluster * cluster + cluster;
        if (c.clustersOverNeeded)
            leaveFree(run.card, "theirs", needed + *c.clustersOverNeeded * cluster);
        const auto before = listFolder(card);
        run.joinTo(run.folder, false, card);
        std::string refusal = c.refusal;
        if (refusal == "room")
            refusal = "Not enough free space in CARD: the joined file needs " +
                      std::to_string(needed) + " bytes there, and " +
                      std::to_string(needed - cluster) + " bytes are free. Nothing was joined.";
        if (const auto at = refusal.find("CARD/Title.nsp"); at != std::string::npos)
            refusal.replace(at, 14, quotedName(card + "/Title.nsp"));
        if (const auto at = refusal.find("CARD"); at != std::string::npos)
            refusal.replace(at, 4, quotedName(card));
        if (refusal.empty()) {
            ASSERT_EQ(run.host->joinedFile, card + "/Title.nsp")
                << ::testing::PrintToString(run.host->posted);
            EXPECT_TRUE(readFile(card + "/Title.nsp") == run.original);
        } else {
            EXPECT_TRUE(run.host->joinedFile.empty());
            EXPECT_EQ(run.host->statusText, refusal);
            EXPECT_EQ(listFolder(card), before);
            if (!c.theirs.empty()) {
                EXPECT_EQ(readFile(card + "/" + c.theirs), c.theirBytes);
            }
        }
        EXPECT_TRUE(run.partsAsTheyWere());
        EXPECT_EQ(run.card.checkImage(), "");
    }
}

// However a join into the card fails where the card can still be reached, the file it was
// writing there goes and the account says so; where it could not go, or the card was
// pulled, the outcome and the account name what was left and where. The parts stay as
// they were.
TEST(Cards, AFailedJoinIntoTheCardLeavesNothingItDoesNotName)
{
    struct Case {
        const char* name;
        std::function<void(OnCard&)> arrange;
        const char* saying;
        bool left = false;
    };
    const Case cases[] = {
        {"the card filled by another program", cardFilledAt(S / 2), "No space left on device"},
        {"a write fails", writeFails(false), "Input/output error"},
        {"part 01 reads back otherwise",
         [](OnCard& run) {
             const std::string card = run.card.path();
             run.fileSystem.afterRead = [card](const File& file, uint64_t offset,
                                               std::span<char> bytes) {
                 if (file.path().starts_with(card + "/Title.nsp.joining-") && offset == S)
                     bytes[7] ^= 0x20;
             };
         },
         "Part 01 did not read back as it was written"},
        {"a write fails, and so does the removal", writeFails(true), "Input/output error", true},
        {"the card pulled",
         [](OnCard& run) {
             run.fileSystem.beforeCopy = [&run](const File& part, uint64_t offset) {
                 if (part.path().ends_with("/01") && offset == S / 2)
                     run.card.killDaemon();
             };
         },
         "was removed or unmounted while the file was joined into it (was the card taken "
         "out?), so the join was not completed. The parts are as they were.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnCard run(FuseKind::exfat, 3 * S + 5);
        SKIP_UNLESS_FUSE_MOUNTED(run.card);
        run.makeParts();
        c.arrange(run);
        run.joinTo(run.folder, true);
        EXPECT_TRUE(run.host->joinedFile.empty());
        EXPECT_NE(run.host->statusText.find(c.saying), std::string::npos) << run.host->statusText;
        ASSERT_TRUE(run.host->outcome);
        const std::string temporary = run.card.path() + "/Title.nsp.joining-" +
                                      std::to_string(::getpid());
        if (c.left) {
            EXPECT_EQ(run.host->outcome->leftBehind, temporary);
            EXPECT_EQ(cli::adviceAfter(*run.host->outcome, {}).back(),
                      "Left behind:         " + quotedName(temporary) +
                          ", written by this job and not removed");
        } else {
            EXPECT_EQ(run.host->outcome->leftBehind, "");
            EXPECT_TRUE(
                run.accountHas("The unfinished file " + quotedName(temporary) + " was removed."));
            auto onTheCard = listFolder(run.card.path());
            std::erase(onTheCard, "theirs");
            EXPECT_TRUE(onTheCard.empty()) << ::testing::PrintToString(onTheCard);
            EXPECT_EQ(run.card.checkImage(), "");
        }
        EXPECT_TRUE(run.partsAsTheyWere());
    }
}

// A join into the card killed between reserving the file's name and the rename onto it
// leaves the placeholder and its file under the temporary name; the next join recognises
// both and completes, bit for bit. A temporary file another join still writes (its lock
// held) is left to it.
TEST(Cards, AJoinIntoTheCardKilledAtItsPublishStepIsRecognisedByTheNext)
{
    if (::access(kStrace, X_OK) != 0)
        GTEST_SKIP() << "needs strace";
    onEachCard(kCardsWithoutNoReplace, [&](const Card&, OnCard& run) {
        run.makeParts();
        const std::string card = run.card.path();
        const std::string file = card + "/Title.nsp";
        killAtRename(1, QUORVEL_JOIN_CRASH_CHILD_PATH, run.folder, "copy", card);
        ASSERT_EQ(fileSize(file), 0u);
        const auto left = listFolder(card);
        ASSERT_TRUE(std::any_of(left.begin(), left.end(), [](const std::string& name) {
            return name.starts_with("Title.nsp.joining-");
        })) << ::testing::PrintToString(left);
        const std::string stillWritten = card + "/Title.nsp.joining-1";
        writeFile(stillWritten, "another join's");
        {
            const ForeignLock otherJoin(stillWritten);
            run.joinTo(run.folder, false);
        }
        ASSERT_EQ(run.host->joinedFile, file) << ::testing::PrintToString(run.host->posted);
        EXPECT_TRUE(run.accountHas(quotedName(file) + " was empty: the name a join reserved"));
        EXPECT_TRUE(run.accountHas(", left by a join that was stopped"));
        EXPECT_TRUE(readFile(file) == run.original);
        EXPECT_EQ(readFile(stillWritten), "another join's");
        EXPECT_TRUE(run.partsAsTheyWere());
        ASSERT_EQ(::unlink(stillWritten.c_str()), 0);
        expectNoLeftovers(card);
    });
}

}  // namespace
}  // namespace quorvel
