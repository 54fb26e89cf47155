// What the outcome of a job records for the front ends, which say it from the outcome alone:
// the figures of the room a refusal lacked, and whether the job changed anything.
#include "engine/JobRunner.h"
#include "support/JobFixture.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = 4096;
constexpr int64_t kChunk = 1024;
constexpr uint64_t kFile = 2 * S + 5;

// The outcome of `kind` on `path`, run on the fixture's host.
JobOutcome outcomeOf(JobFixture& fixture, JobKind kind, const std::string& path,
                     const std::string& destination = {})
{
    quorvel::runJob({kind, path, destination, false, {}}, fixture.host);
    fixture.host->runPosted();
    EXPECT_TRUE(fixture.host->outcome);
    return fixture.host->outcome.value_or(JobOutcome{});
}

// Each rule of room, one byte short: a copy beside the file needs twice the file, a split
// in place one part, a chosen folder on the file's own volume the parts and the file, a
// join a copy the file, a join in place its largest part.
TEST(JobOutcome, ARefusalForRoomCarriesTheFiguresOfTheRuleItBroke)
{
    struct Case {
        const char* name;
        JobKind kind;
        bool onParts;
        bool intoChosenFolder;
        uint64_t needed;
        SpaceAt where;
        // The folder measured: where the parts or the file go.
        enum { besideTheFile, theParts, chosen } measured;
    };
    const Case cases[] = {
        {"split a copy", JobKind::splitACopy, false, false, 2 * kFile, SpaceAt::besideTheFile,
         Case::besideTheFile},
        {"split in place", JobKind::splitInPlace, false, false, S, SpaceAt::besideTheFile,
         Case::besideTheFile},
        {"split a copy into a chosen folder", JobKind::splitACopy, false, true, 2 * kFile,
         SpaceAt::chosenFolder, Case::chosen},
        {"join a copy", JobKind::joinACopy, true, false, kFile, SpaceAt::besideTheFile,
         Case::besideTheFile},
        {"join in place", JobKind::joinInPlace, true, false, S, SpaceAt::besideTheFile,
         Case::theParts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture fixture(S, kChunk, kFile);
        if (c.onParts) {
            runJob(jobs::splitACopy, fixture.path, fixture.host);
            ASSERT_TRUE(fixture.host->completed);
            ASSERT_EQ(::unlink(fixture.path.c_str()), 0);
        }
        const std::string chosen = fixture.dir / "card";
        if (c.intoChosenFolder) {
            ASSERT_EQ(::mkdir(chosen.c_str(), 0755), 0);
        }
        fixture.fileSystem.freeBytesFigure = c.needed - 1;
        const JobOutcome outcome = outcomeOf(fixture, c.kind,
                                             c.onParts ? fixture.folder : fixture.path,
                                             c.intoChosenFolder ? chosen : std::string());
        EXPECT_EQ(outcome.end, JobEnd::lowSpace);
        EXPECT_TRUE(isRefusal(outcome.end));
        EXPECT_TRUE(outcome.changedNothing);
        ASSERT_TRUE(outcome.space);
        EXPECT_EQ(outcome.space->where, c.where);
        EXPECT_EQ(outcome.space->folder, c.measured == Case::chosen     ? chosen
                                         : c.measured == Case::theParts ? fixture.folder
                                                                        : fixture.dir.path());
        EXPECT_EQ(outcome.space->needed, c.needed);
        EXPECT_EQ(outcome.space->available, c.needed - 1);
    }
}

// Refused or failed before its first byte, with the file where it was, a job changed
// nothing; one that wrote a part, or moved the file into its folder, did.
TEST(JobOutcome, AJobChangedNothingOnlyWhenItWroteNothingAndTheFileStayed)
{
    struct Case {
        const char* name;
        JobKind kind;
        uint64_t size;
        // The call that fails, and its number among such calls on the file it names
        // ("FILE" for the job's file, "" for any); none when empty.
        const char* failing;
        const char* on;
        int nth;
        JobEnd end;
        bool changedNothing;
    };
    const Case cases[] = {
        {"under one part", JobKind::splitACopy, S - 1, "", "", 0, JobEnd::refused, true},
        {"the file not opened", JobKind::splitACopy, kFile, "open.read", "FILE", 1,
         JobEnd::fileSystem, true},
        {"a copy's second part not written", JobKind::splitACopy, kFile, "copyRange", "", 5,
         JobEnd::fileSystem, false},
        {"a split in place's first part not written", JobKind::splitInPlace, kFile, "copyRange", "",
         1, JobEnd::fileSystem, false},
        {"completed", JobKind::splitACopy, kFile, "", "", 0, JobEnd::completed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture fixture(S, kChunk, c.size);
        if (std::string(c.on) == "FILE")
            fixture.fileSystem.failCallOn(c.failing, fixture.path, c.nth, EIO);
        else if (*c.failing != '\0')
            fixture.fileSystem.failCall(c.failing, c.nth, EIO);
        const JobOutcome outcome = outcomeOf(fixture, c.kind, fixture.path);
        EXPECT_EQ(outcome.end, c.end) << outcome.message;
        EXPECT_EQ(outcome.changedNothing, c.changedNothing) << outcome.message;
        EXPECT_FALSE(outcome.space);
    }
}

}  // namespace
}  // namespace quorvel
