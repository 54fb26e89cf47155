// A split in place that stopped anywhere is finished by resume, and the parts are those a
// split that never stopped would have made.
#include "engine/Job.h"
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "support/JobFixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = 4096;
constexpr int64_t kChunk = 1024;

// The parts a whole split makes of `original`: full parts, then the rest.
void expectTheParts(const std::string& folder, const std::string& original)
{
    const uint64_t count = original.size() / S + 1;
    EXPECT_EQ(listFolder(folder).size(), count);
    for (uint64_t index = 0; index < count; ++index)
        EXPECT_EQ(readFile(partPath(folder, static_cast<int64_t>(index))),
                  original.substr(index * S, index + 1 < count ? S : std::string::npos))
            << "part " << index;
}

// Resumes the split the folder holds, which must then hold the parts of `original`.
void resumeAndExpectTheParts(const std::string& folder, const std::string& original)
{
    JobFixture again(S, kChunk, 0);
    quorvel::runJob({JobKind::resumeSplit, folder, {}, false, {}}, again.host);
    again.host->runPosted();
    ASSERT_TRUE(again.host->completed) << ::testing::PrintToString(again.host->posted);
    expectTheParts(folder, original);
}

TEST(Resume, FinishesASplitInPlaceStoppedAtAnyStep)
{
    struct Stop {
        const char* operation;
        int count;  // calls of it before the one that fails
    };
    // Every chunk of the 3 S + 5 byte split, every part's sync and every cut.
    std::vector<Stop> stops;
    for (int call = 1; call <= 9; ++call)
        stops.push_back({"copyRange", call});
    for (int call = 1; call <= 6; ++call)
        stops.push_back({"sync", call});
    for (int call = 1; call <= 3; ++call)
        stops.push_back({"truncate", call});
    for (const Stop& stop : stops) {
        SCOPED_TRACE(std::string(stop.operation) + " " + std::to_string(stop.count));
        JobFixture run(S, kChunk, 3 * S + 5);
        run.fileSystem.failCall(stop.operation, stop.count, EIO);
        runJob(jobs::splitInPlace, run.path, run.host);
        ASSERT_FALSE(run.host->completed);
        resumeAndExpectTheParts(run.folder, run.original);
    }
}

TEST(Resume, FinishesACancelledSplitAndAStoppedJoinInPlace)
{
    JobFixture run(S, kChunk, 4 * S + 9);
    run.fileSystem.beforeCopy = [&](const File&, uint64_t offset) {
        if (offset == 2 * S + kChunk)
            run.host->cancellation().cancel();
    };
    runJob(jobs::splitInPlace, run.path, run.host);
    ASSERT_FALSE(run.host->completed);

    // A join in place put back part 02 and stopped within part 03.
    JobFixture join(S, kChunk, 0);
    join.fileSystem.failCall("copyRange", 3, EIO);
    quorvel::runJob({JobKind::joinInPlace, run.folder, {}, false, {}}, join.host);
    join.host->runPosted();
    resumeAndExpectTheParts(run.folder, run.original);
}

// A file of a whole number of parts ends in an empty part, also when a resume makes it:
// stopped right after the move, or where a join in place had removed that empty part.
TEST(Resume, AWholeNumberOfPartsEndsInAnEmptyPartAsASplitMakesIt)
{
    for (const uint64_t parts : {1, 2, 3}) {
        for (const bool joinedBack : {false, true}) {
            SCOPED_TRACE(std::to_string(parts) + (joinedBack ? " parts, joined back" : " parts"));
            JobFixture run(S, kChunk, parts * S);
            if (joinedBack) {
                runJob(jobs::splitInPlace, run.path, run.host);
                ASSERT_TRUE(run.host->completed);
                JobFixture join(S, kChunk, 0);
                join.fileSystem.failCall("renameNoReplaceAt", 1, EIO);
                quorvel::runJob({JobKind::joinInPlace, run.folder, {}, false, {}}, join.host);
                join.host->runPosted();
                ASSERT_EQ(listFolder(run.folder), std::vector<std::string>{"00"});
            } else {
                ASSERT_EQ(::mkdir(run.folder.c_str(), 0755), 0);
                ASSERT_EQ(::rename(run.path.c_str(), (run.folder + "/00").c_str()), 0);
            }
            resumeAndExpectTheParts(run.folder, run.original);
        }
    }
}

// "00" of exactly one part alone is a split in place stopped right after its move (a
// finished split has two parts at least): told so, never replaced by a split of another file
// of the name, and resumed or restored by the commands the refusal names.
TEST(Resume, OnePartAloneIsASplitStoppedAfterItsMoveAndNeverReplaced)
{
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restored" : "resumed");
        JobFixture run(S, kChunk, S);
        ASSERT_EQ(::mkdir(run.folder.c_str(), 0755), 0);
        ASSERT_EQ(::rename(run.path.c_str(), (run.folder + "/00").c_str()), 0);

        // Another file of that name, split a copy into the folder's folder.
        TempDir elsewhere;
        writeFile(elsewhere / "Title.nsp", patternBytes(S + 3, 7));
        JobFixture other(S, kChunk, 0);
        runBoundJob(
            [&](const std::string& file, std::shared_ptr<JobHost> host) {
                quorvel::runJob({JobKind::splitACopy, file, run.dir.path(), false, {}}, host);
            },
            elsewhere / "Title.nsp", other.host);
        EXPECT_FALSE(other.host->completed);
        EXPECT_EQ(other.host->statusText,
                  "'" + run.folder +
                      "' holds a split in place stopped before the first of 2 parts, which may "
                      "be the only copy of its file, so a new split does not replace it: finish "
                      "that split, or put its file back. Nothing was changed.");
        EXPECT_EQ(listFolder(run.folder), std::vector<std::string>{"00"});
        EXPECT_EQ(readFile(run.folder + "/00"), run.original);

        JobFixture again(S, kChunk, 0);
        quorvel::runJob(
            {restore ? JobKind::joinInPlace : JobKind::resumeSplit, run.folder, {}, false, {}},
            again.host);
        again.host->runPosted();
        const auto lines = again.host->lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "'" + run.folder +
                                "': a split in place stopped before the first of 2 parts"),
                  lines.end())
            << ::testing::PrintToString(lines);
        if (restore) {
            EXPECT_EQ(again.host->joinedFile, run.path);
            EXPECT_EQ(readFile(run.path), run.original);
            EXPECT_FALSE(exists(run.folder));
        } else {
            ASSERT_TRUE(again.host->completed) << ::testing::PrintToString(again.host->posted);
            expectTheParts(run.folder, run.original);
        }
    }
}

// "The move was not finished": "00" is also named as the file beside the folder, as a power
// cut can leave the rename of a split in place. Resume, a join in place and a new split in
// place of the file each finish it, dropping the old name as the rename would have.
TEST(Resume, EachCommandFinishesAMoveThatWasNotFinished)
{
    struct Command {
        const char* name;
        std::function<void(JobFixture&, const std::shared_ptr<RecordingHost>&)> run;
        bool joins;
    };
    const Command commands[] = {
        {"resume",
         [](JobFixture& f, const auto& host) {
             quorvel::runJob({JobKind::resumeSplit, f.folder, {}, false, {}}, host);
         },
         false},
        {"join in place",
         [](JobFixture& f, const auto& host) {
             quorvel::runJob({JobKind::joinInPlace, f.folder, {}, false, {}}, host);
         },
         true},
        {"split in place",
         [](JobFixture& f, const auto& host) { runJob(jobs::splitInPlace, f.path, host); }, false},
    };
    for (const Command& command : commands) {
        for (const uint64_t size : {S + 1, 2 * S + 5, S}) {
            SCOPED_TRACE(std::string(command.name) + ", " + std::to_string(size) + " bytes");
            JobFixture run(S, kChunk, size);
            ASSERT_EQ(::mkdir(run.folder.c_str(), 0755), 0);
            ASSERT_EQ(::link(run.path.c_str(), (run.folder + "/00").c_str()), 0);
            // The copy of the last part had begun.
            if (size % S > 1)
                writeFile(partPath(run.folder, static_cast<int64_t>(size / S)), "x");

            JobFixture again(S, kChunk, 0);
            command.run(run, again.host);
            again.host->runPosted();
            ASSERT_TRUE(command.joins ? !again.host->joinedFile.empty() : again.host->completed)
                << ::testing::PrintToString(again.host->posted);
            const auto lines = again.host->lines();
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                "The move into '" + run.folder + "' was not finished: '" +
                                    run.path + "', the file's old name, is removed."),
                      lines.end())
                << ::testing::PrintToString(lines);
            if (command.joins) {
                EXPECT_EQ(readFile(run.path), run.original);
                EXPECT_FALSE(exists(run.folder));
            } else {
                EXPECT_FALSE(exists(run.path));
                expectTheParts(run.folder, run.original);
            }
        }
    }
}

// Any other name keeps the refusals: a third name, or a name beside the folder that is
// another file while "00" has its other name elsewhere.
TEST(Resume, OtherNamesOf00AreStillRefusedByEachCommand)
{
    const auto arrangements = {
        +[](JobFixture& f) {
            ASSERT_EQ(::link(f.path.c_str(), (f.folder + "/00").c_str()), 0);
            ASSERT_EQ(::link(f.path.c_str(), (f.dir / "third").c_str()), 0);
        },
        +[](JobFixture& f) {
            ASSERT_EQ(::rename(f.path.c_str(), (f.folder + "/00").c_str()), 0);
            ASSERT_EQ(::link((f.folder + "/00").c_str(), (f.dir / "elsewhere").c_str()), 0);
            writeFile(f.path, "another file of the same name");
        },
    };
    using Run = std::function<void(JobFixture&, const std::shared_ptr<RecordingHost>&)>;
    const Run commands[] = {
        [](JobFixture& f, const auto& host) {
            quorvel::runJob({JobKind::resumeSplit, f.folder, {}, false, {}}, host);
        },
        [](JobFixture& f, const auto& host) {
            quorvel::runJob({JobKind::joinInPlace, f.folder, {}, false, {}}, host);
        },
        [](JobFixture& f, const auto& host) { runJob(jobs::splitInPlace, f.path, host); },
    };
    for (const auto& arrange : arrangements) {
        for (const Run& command : commands) {
            JobFixture run(S, kChunk, 2 * S + 5);
            ASSERT_EQ(::mkdir(run.folder.c_str(), 0755), 0);
            arrange(run);
            const std::string beside = readFile(run.path);
            JobFixture again(S, kChunk, 0);
            command(run, again.host);
            again.host->runPosted();
            EXPECT_FALSE(again.host->completed);
            EXPECT_TRUE(again.host->joinedFile.empty());
            EXPECT_EQ(readFile(run.path), beside);
            EXPECT_EQ(readFile(run.folder + "/00"), run.original);
            EXPECT_EQ(listFolder(run.folder), std::vector<std::string>{"00"});
        }
    }
}

TEST(Resume, ACompleteFolderIsLeftAsItIsAndAForeignOneRefused)
{
    JobFixture run(S, kChunk, 2 * S + 5);
    runJob(jobs::splitInPlace, run.path, run.host);
    ASSERT_TRUE(run.host->completed);
    JobFixture again(S, kChunk, 0);
    quorvel::runJob({JobKind::resumeSplit, run.folder, {}, false, {}}, again.host);
    again.host->runPosted();
    EXPECT_TRUE(again.host->completed);
    const auto lines = again.host->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), messages::kNothingToResume), lines.end());
    expectTheParts(run.folder, run.original);

    writeFile(run.folder + "/notes.txt", "mine");
    JobFixture foreign(S, kChunk, 0);
    quorvel::runJob({JobKind::resumeSplit, run.folder, {}, false, {}}, foreign.host);
    foreign.host->runPosted();
    EXPECT_FALSE(foreign.host->completed);
    EXPECT_EQ(foreign.host->statusText,
              "This is not a split folder: 'notes.txt' is not a part. Nothing was changed.");
    EXPECT_EQ(readFile(run.folder + "/notes.txt"), "mine");
}

// "00" with another name, made after the split stopped: the cuts would shorten that name
// too, so resume refuses as a split in place does, before it removes or cuts anything.
TEST(Resume, RefusesWhenPart00HasOtherNames)
{
    JobFixture run(S, kChunk, 3 * S + 5);
    run.fileSystem.failCall("copyRange", 6, EIO);
    runJob(jobs::splitInPlace, run.path, run.host);
    ASSERT_FALSE(run.host->completed);
    const std::string other = run.dir / "another name";
    ASSERT_EQ(::link((run.folder + "/00").c_str(), other.c_str()), 0);
    const auto before = listFolder(run.folder);
    const std::string bytesOf00 = readFile(other);

    JobFixture again(S, kChunk, 0);
    quorvel::runJob({JobKind::resumeSplit, run.folder, {}, false, {}}, again.host);
    again.host->runPosted();
    EXPECT_FALSE(again.host->completed);
    EXPECT_NE(again.host->statusText.find("'00' has other names"), std::string::npos)
        << again.host->statusText;
    EXPECT_TRUE(readFile(other) == bytesOf00);
    EXPECT_EQ(listFolder(run.folder), before);
}

}  // namespace
}  // namespace quorvel
