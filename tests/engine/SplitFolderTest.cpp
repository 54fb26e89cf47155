/*
 * Checks how a folder of numbered parts on disk is read back as one file. The table tests lay out
 * part files by length with makeParts, read the folder through modelOf, and compare state, pieces
 * and wording with what each row expects. Folders that cannot be a split must give a reason and no
 * pieces. The last test runs a real split in place on a file system that calls back as it changes,
 * and reads the bytes again at each callback, so the model is also held against states the job
 * itself produces.
 */
#include "engine/SplitFolder.h"

#include "engine/OutputLayout.h"
#include "support/Files.h"
#include "support/RecordingHost.h"
#include "support/SplitFolderFiles.h"
#include "support/TempDir.h"
#include "support/WatchedFileSystem.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

// The part size given to modelOf in the table tests, small enough to do the sums by eye: 2 * S + 5
// is 205 bytes, two full parts and a tail of 5.
constexpr uint64_t S = 100;

// A folder whose parts have the given lengths; each byte tells its part and offset.
void makeParts(const std::string& folder, const std::map<int64_t, uint64_t>& lengths)
{
    // The folder must not exist yet. A failed ASSERT here returns from makeParts only, so the
    // calling test still goes on to its own checks.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (const auto& [index, length] : lengths)
        writeFile(partPath(folder, index), patternBytes(length, static_cast<uint32_t>(index + 1)));
}

using Pieces = std::vector<SplitPiece>;

// Every state a split or a join leaves, with what the model makes of it.
TEST(SplitFolder, ReadsEveryStateOfTheJobs)
{
    // One layout on disk and the whole model expected from it. The lengths map part numbers to
    // file sizes, so a number left out is a part that does not exist.
    struct Case {
        const char* state;
        std::map<int64_t, uint64_t> lengths;
        SplitFolderState expected;
        // The stretches that make up the file, in order. An empty part gives no piece, and a piece
        // of '00' may be longer than S, or shorter than the file on disk when its end repeats a
        // later part.
        Pieces pieces;
        // Parts whose bytes '00' still holds in full: with '00' at 200 bytes, part 01 would start
        // at 100, so its file is surplus whatever its length.
        std::vector<int64_t> leftovers;
        // The part still to be cut off the end of '00', which is its length divided by S: 205 /
        // 100 gives 2, hence "the first of 3 parts".
        std::optional<int64_t> unfinishedPart;
        // The part that '00' holds only the beginning of, past its last whole multiple of S. The
        // part's own file stays the valid copy.
        std::optional<int64_t> unfinishedAppend;
        const char* description;
    };
    using enum SplitFolderState;
    // What '00' holds past its last full part decides between the two unfinished fields. With
    // {205, part 02 of 3} the 5 bytes in '00' are the full tail, so part 02 is unfinished. With
    // {203, part 02 of 5} the 3 bytes in '00' are fewer than the part has, so the append is
    // unfinished and '00' counts for 200 bytes only.
    const Case cases[] = {
        {"a finished split",
         {{0, S}, {1, S}, {2, 5}},
         complete,
         {{0, 0, S}, {1, 0, S}, {2, 0, 5}},
         {},
         {},
         {},
         "3 parts, complete"},
        {"a split of a whole number of parts",
         {{0, S}, {1, S}, {2, 0}},
         complete,
         {{0, 0, S}, {1, 0, S}},
         {},
         {},
         {},
         "3 parts, complete"},
        // Also a join in place of it that removed its empty part: a finished split always
        // has two parts at least.
        {"a split in place of one part right after the move, before it made the empty part",
         {{0, S}},
         interrupted,
         {{0, 0, S}},
         {},
         1,
         {},
         "a split in place stopped before the first of 2 parts"},
        {"a split in place right after the move",
         {{0, 2 * S + 5}},
         interrupted,
         {{0, 0, 2 * S + 5}},
         {},
         2,
         {},
         "a split in place stopped before the first of 3 parts"},
        {"a split in place writing its last part",
         {{0, 2 * S + 5}, {2, 3}},
         interrupted,
         {{0, 0, 2 * S + 5}},
         {},
         2,
         {},
         "a split in place stopped before the first of 3 parts"},
        {"a split in place with its last part written, before the cut",
         {{0, 2 * S + 5}, {2, 5}},
         interrupted,
         {{0, 0, 2 * S + 5}},
         {},
         2,
         {},
         "a split in place stopped before the first of 3 parts"},
        {"a split in place after the first cut",
         {{0, 2 * S}, {2, 5}},
         interrupted,
         {{0, 0, 2 * S}, {2, 0, 5}},
         {},
         {},
         {},
         "a split in place stopped after 1 of 3 parts"},
        {"a split in place writing part 01",
         {{0, 2 * S}, {1, 40}, {2, 5}},
         interrupted,
         {{0, 0, 2 * S}, {2, 0, 5}},
         {1},
         {},
         {},
         "a split in place stopped after 1 of 3 parts"},
        {"a split in place of a whole number of parts, before its empty part",
         {{0, 2 * S}},
         interrupted,
         {{0, 0, 2 * S}},
         {},
         2,
         {},
         "a split in place stopped before the first of 3 parts"},
        {"a join in place within part 01",
         {{0, S + 50}, {1, S}, {2, 5}},
         interrupted,
         {{0, 0, S}, {1, 0, S}, {2, 0, 5}},
         {},
         {},
         1,
         "a split in place stopped after 2 of 3 parts"},
        {"a join in place with part 01 appended, before its removal",
         {{0, 2 * S}, {1, S}, {2, 5}},
         interrupted,
         {{0, 0, 2 * S}, {2, 0, 5}},
         {1},
         {},
         {},
         "a split in place stopped after 1 of 3 parts"},
        {"a join in place within its last part",
         {{0, 2 * S + 3}, {2, 5}},
         interrupted,
         {{0, 0, 2 * S}, {2, 0, 5}},
         {},
         {},
         2,
         "a split in place stopped after 1 of 3 parts"},
        {"a join in place with every part appended and removed",
         {{0, 2 * S + 5}},
         interrupted,
         {{0, 0, 2 * S + 5}},
         {},
         2,
         {},
         "a split in place stopped before the first of 3 parts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Each case needs a directory of its own, because they all use the same folder name and
        // makeParts fails on one that exists.
        TempDir dir;
        const std::string path = dir / "Title_split.nsp";
        makeParts(path, c.lengths);
        const SplitFolder folder = modelOf(path, S);
        EXPECT_EQ(folder.state, c.expected) << folder.problem;
        EXPECT_EQ(folder.pieces, c.pieces);
        EXPECT_EQ(folder.leftovers, c.leftovers);
        EXPECT_EQ(folder.unfinishedPart, c.unfinishedPart);
        EXPECT_EQ(folder.unfinishedAppend, c.unfinishedAppend);
        EXPECT_EQ(folder.description(), c.description);
        // Counts the files on disk, not the pieces: {200, 40, 5} has 3 parts but 2 pieces, as part
        // 01 is a leftover.
        EXPECT_EQ(folder.partCount(), static_cast<int64_t>(c.lengths.size()));
        // The length comes from the pieces, so repeated bytes are not counted twice: {200, 40, 5}
        // gives 205, not 245.
        uint64_t length = 0;
        for (const SplitPiece& piece : c.pieces)
            length += piece.length;
        EXPECT_EQ(folder.fileLength, length);
        // The name is worked out from the folder's own; no such file exists in this test.
        EXPECT_EQ(folder.filePath(), dir / "Title.nsp");
    }
}

// "The move was not finished": "00" and the file beside the folder are one file with
// exactly these two names, whatever the case of its extension. Any other name is not that.
TEST(SplitFolder, ReadsAMoveThatWasNotFinished)
{
    struct Case {
        const char* state;
        uint64_t length;
        const char* oldName;
        // A further hard link to the same file, or nullptr for none.
        const char* otherName;
        bool unfinished;
        const char* description;
    };
    const Case cases[] = {
        {"after the move", 2 * S + 5, "Title.nsp", nullptr, true,
         "a split in place stopped before the first of 3 parts; the move was not finished"},
        {"of one part", S, "Title.nsp", nullptr, true,
         "a split in place stopped before the first of 2 parts; the move was not finished"},
        {"of a file named in capitals", S + 1, "Title.NsP", nullptr, true,
         "a split in place stopped before the first of 2 parts; the move was not finished"},
        {"with a third name", 2 * S + 5, "Title.nsp", "third", false,
         "a split in place stopped before the first of 3 parts"},
        {"named elsewhere", 2 * S + 5, "Elsewhere.nsp", nullptr, false,
         "a split in place stopped before the first of 3 parts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        TempDir dir;
        const std::string path = dir / "Title_split.nsp";
        makeParts(path, {{0, c.length}});
        // A hard link gives one file two names, the state of a move that has made the new name but
        // not yet removed the old one.
        ASSERT_EQ(::link((path + "/00").c_str(), (dir / c.oldName).c_str()), 0);
        // A third name rules out an unfinished move even though 'Title.nsp' is still there.
        if (c.otherName) {
            ASSERT_EQ(::link((path + "/00").c_str(), (dir / c.otherName).c_str()), 0);
        }
        const SplitFolder folder = modelOf(path, S);
        // The name must come back as it is spelled on disk, 'Title.NsP' included, not as
        // filePath() would derive it. It stays empty when the second name does not fit.
        EXPECT_EQ(folder.unmovedName, c.unfinished ? dir / c.oldName : std::string());
        EXPECT_EQ(folder.state, SplitFolderState::interrupted);
        EXPECT_EQ(folder.description(), c.description);
        EXPECT_EQ(folder.pieces, (Pieces{{0, 0, c.length}}));
        // Follows from the length alone, with or without the old name: 205 / 100 is 2, while 100 /
        // 100 and 101 / 100 are both 1.
        EXPECT_EQ(folder.unfinishedPart, std::optional<int64_t>(c.length / S));
    }
}

TEST(SplitFolder, RefusesWhatHoldsNoFileAndSaysWhy)
{
    struct Case {
        std::map<int64_t, uint64_t> lengths;
        // Runs after the parts are written, to add what lengths alone cannot express: a stray
        // file, a link or a folder.
        std::function<void(const std::string& folder)> arrange;
        const char* problem;
    };
    const auto nothing = [](const std::string&) {};
    // The missing part named is the first one '00' does not cover in full. At 200 bytes '00'
    // stands for parts 00 and 01, so 02 is missing; at 150 it ends inside part 01, so 01 is. A
    // short part 01 behind a '00' of 150 bytes is refused too, since neither file holds all of
    // that part.
    const Case cases[] = {
        {{{1, S}}, nothing, "it holds no part '00'"},
        {{{0, S - 1}, {1, 5}},
         nothing,
         "part '00' is 99 bytes long, shorter than one part of 100 bytes"},
        {{{0, S}, {1, S}, {3, 5}}, nothing, "part 02 is missing, but part 03 follows it"},
        {{{0, 2 * S}, {3, 5}}, nothing, "part 02 is missing, but part 03 follows it"},
        {{{0, S + 50}, {2, 5}}, nothing, "part 01 is missing, but part 02 follows it"},
        {{{0, S}, {1, S + 1}},
         nothing,
         "part 01 is 101 bytes long, longer than one part of 100 bytes"},
        {{{0, S}, {1, 50}, {2, 5}},
         nothing,
         "part 01 is 50 bytes long, but only the last part may be shorter than 100 bytes"},
        {{{0, S}, {1, 0}, {2, 5}},
         nothing,
         "part 01 is 0 bytes long, but only the last part may be shorter than 100 bytes"},
        {{{0, S + 50}, {1, 20}, {2, 5}},
         nothing,
         "part 01 is 20 bytes long, but only the last part may be shorter than 100 bytes"},
        {{{0, S}, {1, 5}},
         [](const std::string& f) { writeFile(f + "/notes.txt", "mine"); },
         "'notes.txt' is not a part"},
        {{{0, S}}, [](const std::string& f) { writeFile(f + "/1", "x"); }, "'1' is not a part"},
        {{{0, S}}, [](const std::string& f) { writeFile(f + "/001", "x"); }, "'001' is not a part"},
        {{{0, S}},
         [](const std::string& f) {
             // The answer expected is about the link itself, not about the file it points to. A
             // failed ASSERT leaves only this lambda.
             ASSERT_EQ(::symlink("/etc/hostname", (f + "/01").c_str()), 0);
         },
         "part '01' is a link"},
        {{{0, S}},
         [](const std::string& f) { ASSERT_EQ(::mkdir((f + "/01").c_str(), 0755), 0); },
         "part '01' is not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        TempDir dir;
        const std::string path = dir / "Title_split.nsp";
        makeParts(path, c.lengths);
        c.arrange(path);
        const SplitFolder folder = modelOf(path, S);
        EXPECT_EQ(folder.state, SplitFolderState::notASplitFolder);
        EXPECT_EQ(folder.problem, c.problem);
        EXPECT_EQ(folder.description(), std::string("not a split folder: ") + c.problem);
        // Nothing is offered for reading once a folder is refused, even where part '00' is good by
        // itself.
        EXPECT_TRUE(folder.pieces.empty());
        EXPECT_EQ(folder.fileLength, 0u);
    }
}

TEST(SplitFolder, TheFolderItselfMustBeARealSplitFolder)
{
    TempDir dir;
    // The parts are those of a finished split, so the name is the only thing wrong.
    makeParts(dir / "Title", {{0, S}, {1, 5}});
    EXPECT_EQ(modelOf(dir / "Title", S).problem, "its name does not end in '_split.nsp'");
    // The target is relative to the link's own directory and leads to the good parts above. The
    // link's name ends correctly, which leaves being a link as the one reason to refuse.
    ASSERT_EQ(::symlink("Title", (dir / "Link_split.nsp").c_str()), 0);
    EXPECT_EQ(modelOf(dir / "Link_split.nsp", S).problem, "it is a link");
    writeFile(dir / "File_split.nsp", "x");
    EXPECT_EQ(modelOf(dir / "File_split.nsp", S).problem, "it is not a folder");
    // A folder that does not exist is an error carrying ENOENT, not a model with a problem text,
    // so the result is examined directly.
    auto missing = readSplitFolder(posixFileSystem(), dir / "Missing_split.nsp", S);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), ENOENT);

    makeParts(dir / "Title_split.nsp", {{0, S}, {1, 5}});
    EXPECT_TRUE(modelOf(dir / "Title_split.nsp/", S).isSplitFolder()) << "a trailing slash";
}

// The claim the model rests on: at every moment of a split in place, whatever the size,
// the folder (or the file, before it moved) holds exactly the original bytes.
TEST(SplitFolder, HoldsTheFileAtEveryMomentOfASplitInPlace)
{
    constexpr uint64_t kPart = 1024;
    // One part exactly, one byte more, a whole number of parts, and two sizes with a short tail:
    // the whole multiples end in an empty part, the others in a short one.
    for (uint64_t size : {kPart, kPart + 1, 2 * kPart, 2 * kPart + 5, 4 * kPart + 3}) {
        SCOPED_TRACE("size " + std::to_string(size));
        TempDir dir;
        const std::string path = dir / "Title.nsp";
        const std::string folderPath = dir / "Title_split.nsp";
        const std::string original = patternBytes(size);
        writeFile(path, original);
        WatchedFileSystem fileSystem;
        // A made-up figure of 2^40 bytes, so the job's check for free space does not depend on the
        // disk the test runs on.
        fileSystem.freeBytesFigure = uint64_t(1) << 40;
        std::vector<SplitFolderState> states;
        fileSystem.changed = [&](const std::string& change) {
            // Until the move the original name still exists and the file is compared directly;
            // from then on the folder has to give the same bytes.
            if (exists(path)) {
                EXPECT_EQ(readFile(path), original) << change;
                return;
            }
            const SplitFolder folder = modelOf(folderPath, kPart);
            ASSERT_TRUE(folder.isSplitFolder()) << change << ": " << folder.problem;
            EXPECT_EQ(bytesOf(folder), original) << change;
            // Repeats in a row are stored once, so the list shows changes of state. Falling back
            // from complete to interrupted would add a third entry and fail the comparison below.
            if (states.empty() || states.back() != folder.state)
                states.push_back(folder.state);
        };
        RunLoopQueue queue;
        auto host = std::make_shared<RecordingHost>(queue, kPart, 256, &fileSystem);
        runJob(jobs::splitInPlace, path, host);
        ASSERT_TRUE(host->completed) << ::testing::PrintToString(host->posted);
        const std::vector<SplitFolderState> expected = {SplitFolderState::interrupted,
                                                        SplitFolderState::complete};
        EXPECT_EQ(states, expected);
        // Guards against a run in which the callback hardly fired: with chunks of 256 bytes, the
        // size 4099 asks for more than 16 entries and 1024 for more than 4.
        EXPECT_GT(fileSystem.history().size(), size / 256) << "a moment after every chunk";
    }
}

}  // namespace
}  // namespace quorvel
