// quorvel-split onto cards mounted through FUSE, with parts of the real size.
#include "engine/SplitConstants.h"
#include "platform/QuotedName.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/FuseVolume.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = kSplitSize;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// fusefat holds no file of 2 GiB or more: the split is refused before a byte is written,
// naming that limit, instead of failing two gigabytes in; also through bindfs, whose own
// kind tells nothing, but which names the folder it shows.
TEST(CardCommands, APartLargerThanTheCardsDriverHoldsIsRefusedNamingItsLimit)
{
    for (const FuseKind kind : {FuseKind::fat32, FuseKind::bindfsOverFat32}) {
        const bool layered = kind == FuseKind::bindfsOverFat32;
        SCOPED_TRACE(layered ? "bindfs over fusefat" : "fusefat");
        FuseVolume card(kind, 64 << 20);
        SKIP_UNLESS_FUSE_MOUNTED(card);
        TempDir dir;
        makeSparseFile(dir / "Game.nsp", S + 5, {0, S + 4});
        const ChildResult result = runProgram(
            {QUORVEL_SPLIT_PATH, "--copy", "--to", card.path(), dir / "Game.nsp"});
        EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
        EXPECT_EQ(result.err, "quorvel-split: The parts cannot be written into " +
                                  quotedName(card.path()) + ": its volume's driver (" +
                                  (layered ? "fuse over " : "") +
                                  "fuse.fusefat) holds no file over 2147483647 bytes, and a "
                                  "part is 4294901760 bytes. Mount the card with another driver "
                                  "or choose another folder. Nothing was written.\n");
        EXPECT_FALSE(contains(result.out, "completed"));
        EXPECT_TRUE(listFolder(card.path()).empty());
        EXPECT_EQ(card.checkImage(), "");
    }
}

// A part of 0xFFFF0000 bytes through exfat-fuse, on a sparse image: exact, and the volume
// clean after it.
TEST(CardCommands, RealPartSizeOntoExfatThroughFuse)
{
    FuseVolume card(FuseKind::exfat, S + (256 << 20), diskScratch());
    SKIP_UNLESS_FUSE_MOUNTED(card);
    TempDir dir(diskScratch());
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    makeSparseFile(dir / "Game.nsp", S + 5, markers);
    const ChildResult result = runProgram(
        {QUORVEL_SPLIT_PATH, "--copy", "--to", card.path(), dir / "Game.nsp"});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "NSP split completed!")) << result.out;
    EXPECT_TRUE(contains(result.out, "The archive attribute of " +
                                         quotedName(card.path() + "/Game_split.nsp") +
                                         " could not be set"))
        << result.out;
    const std::string folder = card.path() + "/Game_split.nsp";
    EXPECT_EQ(fileSize(folder + "/00"), S);
    EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "Game.nsp"));
    EXPECT_EQ(card.checkImage(), "");
}

// A card whose driver dies in the middle of part 00: the unfinished parts cannot be
// removed, so the account names them and where they are.
TEST(CardCommands, ACardPulledMidPartAtTheRealPartSizeNamesWhatWasLeft)
{
    FuseVolume card(FuseKind::exfat, S + (256 << 20), diskScratch());
    SKIP_UNLESS_FUSE_MOUNTED(card);
    TempDir dir(diskScratch());
    makeSparseFile(dir / "Game.nsp", S + 5, {0, S + 4});
    const std::string unfinished = card.path() + "/Game_split.nsp.partial";
    bool pulled = false;
    const ChildResult result = runProgram(
        {QUORVEL_SPLIT_PATH, "--copy", "--to", card.path(), dir / "Game.nsp"}, "",
        StandardOutput::captured, [&](pid_t) {
            // Paced, and bounded by the bytes a copy that stalled would never write.
            for (int polls = 0; polls < 600'000 && !pulled; ++polls) {
                struct stat part {};
                pulled = ::stat((unfinished + "/00").c_str(), &part) == 0 &&
                         part.st_size >= (16 << 20);
                if (!pulled)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            if (pulled)
                card.killDaemon();
        });
    ASSERT_TRUE(pulled) << "part 00 never reached 16 MiB on the card: " << result.out << result.err;
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_TRUE(contains(result.err, "was removed or unmounted while the parts were written"))
        << result.err;
    EXPECT_TRUE(contains(result.out, "Left behind:         " + quotedName(unfinished) +
                                         ", written by this job and not removed\n"))
        << result.out;
    EXPECT_FALSE(contains(result.out, "completed")) << result.out;
}

// exFAT takes two names that differ only in case, in any script, for one: the second file
// of the run is refused, as cp refuses to overwrite what it has just made, and the first's
// parts stay whole. The first is given by a link: its folder is named as the user named it.
TEST(CardCommands, NamesThatDifferOnlyInCaseAtTheRealPartSizeAreOneFolder)
{
    FuseVolume card(FuseKind::exfat, S + (256 << 20), diskScratch());
    SKIP_UNLESS_FUSE_MOUNTED(card);
    TempDir dir(diskScratch());
    makeSparseFile(dir / "A.nsp", S + 5, {0, S + 4});
    ASSERT_EQ(::symlink("A.nsp", (dir / "Épée.nsp").c_str()), 0);
    makeSparseFile(dir / "ÉPÉE.nsp", S + 5, {1, S + 3});
    const ChildResult result = runProgram({QUORVEL_SPLIT_PATH, "--copy", "--to", card.path(),
                                           "--verify", "Épée.nsp", "ÉPÉE.nsp"},
                                          dir.path());
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_EQ(result.err, "quorvel-split: 'ÉPÉE.nsp' would be split into " +
                              quotedName(card.path() + "/ÉPÉE_split.nsp") +
                              ", where the parts of 'Épée.nsp' go. Rename one of them or split it "
                              "on its own. Nothing was written.\n");
    EXPECT_TRUE(result.out.ends_with("1 split, 1 refused: 'ÉPÉE.nsp'\n")) << result.out;
    EXPECT_EQ(listFolder(card.path()), std::vector<std::string>{"Épée_split.nsp"});
    const std::string folder = card.path() + "/Épée_split.nsp";
    EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "A.nsp"));
    EXPECT_EQ(card.checkImage(), "");
}

// --json in a run of several files onto a card: each part's event names its file and
// that it was read back, the archive attribute has an event of its own, and the end says
// that every part was verified.
TEST(CardCommands, JsonEventsAtTheRealPartSizeTellTheFileTheReadBackAndTheAttribute)
{
    FuseVolume card(FuseKind::exfat, S + (256 << 20), diskScratch());
    SKIP_UNLESS_FUSE_MOUNTED(card);
    TempDir dir(diskScratch());
    const std::string file = dir / "Game.nsp";
    makeSparseFile(file, S + 5, {0, S + 4});
    writeFile(dir / "Small.nsp", "small");
    const ChildResult result = runProgram({QUORVEL_SPLIT_PATH, "--json", "-c", "--to", card.path(),
                                           "--verify", file, dir / "Small.nsp"});
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    const std::string folder = card.path() + "/Game_split.nsp";
    const std::vector<std::string> events = splitLines(result.out);
    ASSERT_EQ(events.size(), 7u) << result.out;
    EXPECT_EQ(events[0], R"({"event":"start","job":"split-copy","file":")" + file +
                             R"(","folder":")" + folder + R"("})");
    EXPECT_EQ(events[1], R"({"event":"part","file":")" + file +
                             R"(","name":"00","bytes":4294901760,"verified":true})");
    EXPECT_EQ(events[2],
              R"({"event":"part","file":")" + file + R"(","name":"01","bytes":5,"verified":true})");
    EXPECT_TRUE(events[3].starts_with(R"({"event":"archive-attribute","folder":")" + folder +
                                      R"(","set":false,"message":"The archive attribute of )"))
        << events[3];
    EXPECT_EQ(events[4], R"({"event":"finished","job":"split-copy","file":")" + file +
                             R"(","folder":")" + folder +
                             R"(","message":"NSP split completed!","verified":true})");
    EXPECT_TRUE(events[6].starts_with(R"({"event":"failed","job":"split-copy","file":")" +
                                      std::string(dir / "Small.nsp")))
        << events[6];
    EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, file));
    EXPECT_EQ(card.checkImage(), "");
}

// A join onto a card that cannot hold the file is refused before a byte is written there,
// saying why: fusefat holds no file of 2 GiB or more, also through bindfs, and a small
// exFAT card has not the room. The parts stay as they were.
TEST(CardCommands, AJoinOntoACardThatCannotHoldTheFileIsRefusedUpFront)
{
    struct Case {
        FuseKind kind;
        const char* name;
        std::string refusal;  // after "quorvel-join: ", "CARD" for the card's quoted path
    };
    const Case cases[] = {
        {FuseKind::fat32, "fusefat",
         "The file cannot be joined into CARD: its volume's driver (fuse.fusefat) holds no file "
         "over 2147483647 bytes, and the joined file is 4294901765 bytes. Choose another "
         "folder. Nothing was joined."},
        {FuseKind::bindfsOverFat32, "bindfs over fusefat",
         "The file cannot be joined into CARD: its volume's driver (fuse over fuse.fusefat) "
         "holds no file over 2147483647 bytes, and the joined file is 4294901765 bytes. Choose "
         "another folder. Nothing was joined."},
        {FuseKind::exfat, "exFAT", "Not enough free space in CARD: the joined file needs "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FuseVolume card(c.kind, 64 << 20);
        SKIP_UNLESS_FUSE_MOUNTED(card);
        TempDir dir;
        const std::string folder = dir / "Game_split.nsp";
        makeSparseFile(dir / "Game.nsp", S + 5, {0, S + 4});
        makeSparseParts(folder, S, S + 5, {0, S + 4});
        const ChildResult result = runProgram(
            {QUORVEL_JOIN_PATH, "--copy", "--to", card.path(), "--verify", folder});
        EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
        std::string refusal = c.refusal;
        refusal.replace(refusal.find("CARD"), 4, quotedName(card.path()));
        EXPECT_TRUE(result.err.starts_with("quorvel-join: " + refusal)) << result.err;
        EXPECT_FALSE(contains(result.out, "completed"));
        EXPECT_TRUE(listFolder(card.path()).empty());
        EXPECT_TRUE(sameContent({folder + "/00", folder + "/01"}, dir / "Game.nsp"));
        EXPECT_EQ(card.checkImage(), "");
    }
}

// A card's folder of parts joined onto the computer, and the computer's onto an exFAT card,
// in one command each, read back: each file is the parts end to end, the JSON events name
// it where it went, and the card is clean after it.
TEST(CardCommands, AJoinToAnotherVolumeAtTheRealPartSizeInOneCommand)
{
    FuseVolume card(FuseKind::exfat, S + (256 << 20), diskScratch());
    SKIP_UNLESS_FUSE_MOUNTED(card);
    TempDir dir(diskScratch());
    const std::vector<uint64_t> markers = {0, S - 1, S, S + 4};
    makeSparseFile(dir / "reference", S + 5, markers);
    const std::string folder = dir / "Game_split.nsp";
    makeSparseParts(folder, S, S + 5, markers);
    const ChildResult onto = runProgram(
        {QUORVEL_JOIN_PATH, "--json", "--copy", "--to", card.path(), "--verify", folder});
    EXPECT_EQ(onto.exitStatus, 0) << onto.out << onto.err;
    const std::string file = card.path() + "/Game.nsp";
    const std::vector<std::string> events = splitLines(onto.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), R"({"event":"start","job":"join-copy","file":")" + file +
                                  R"(","folder":")" + folder + R"("})");
    EXPECT_EQ(events.back(), R"({"event":"finished","job":"join-copy","file":")" + file +
                                 R"(","folder":")" + folder +
                                 R"(","message":"Join completed!","verified":true})");
    EXPECT_TRUE(sameContent({file}, dir / "reference"));

    // Back: the parts on the card, joined from there onto the computer.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    const std::string onCard = card.path() + "/Game_split.nsp";
    makeSparseParts(onCard, S, S + 5, markers);
    const ChildResult back = runProgram({QUORVEL_JOIN_PATH, "--copy", "--to", dir.path(), onCard});
    EXPECT_EQ(back.exitStatus, 0) << back.out << back.err;
    EXPECT_TRUE(contains(back.out, "Joining 2 parts into " + quotedName(dir / "Game.nsp")))
        << back.out;
    EXPECT_TRUE(sameContent({dir / "Game.nsp"}, dir / "reference"));
    EXPECT_EQ(listFolder(onCard), (std::vector<std::string>{"00", "01"}));
    EXPECT_EQ(card.checkImage(), "");
}

}  // namespace
}  // namespace quorvel
