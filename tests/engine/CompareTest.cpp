/*
 * Runs the compare job on folders of parts and checks how it ends, what it says and that it writes
 * nothing. Each test first makes a folder through a split, or builds a half-done one by hand, then
 * starts the compare with a recording host and runs the work posted to it before reading the
 * outcome. Parts that differ, a file system failure and a match are told apart by the outcome's
 * end as well as by its text. Snapshots taken just before the compare are held against the folder
 * afterwards.
 */
#include "engine/OutputLayout.h"
#include "support/JobFixture.h"
#include "support/SplitFolderFiles.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

// With parts of this length a file of 3 * S + 5 = 12293 bytes gives parts 00 to 02 of 4096 bytes
// and part 03 of 5. The literal offsets and lengths in the expected messages follow from it, so
// changing it means recomputing them.
constexpr uint64_t S = 4096;
// A full part takes 4096 / 1024 = 4 copy calls; the call number at which the join below is made to
// fail counts on this.
constexpr int64_t kChunk = 1024;

// Every entry of the folder with its length and modification time: what a job that
// writes nothing leaves exactly as it found.
std::vector<std::string> stamps(const std::string& folder)
{
    std::vector<std::string> entries;
    for (const std::string& name : listFolder(folder)) {
        struct stat st {};
        ::stat((folder + "/" + name).c_str(), &st);
        // The nanoseconds let a rewrite show even when it keeps the length and falls within the
        // same second.
        entries.push_back(name + " " + std::to_string(st.st_size) + " " +
                          std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec));
    }
    return entries;
}

void changeByte(const std::string& path, uint64_t offset)
{
    // The offset must lie inside the file, as nothing checks it. XOR with a nonzero value alters
    // the byte whatever it held, and the length stays, so only the content can give the change
    // away.
    std::string bytes = readFile(path);
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5a);
    writeFile(path, bytes);
}

// A folder split from the file, then changed as each case says, compared with the file.
TEST(Compare, SaysTheFirstPartAndOffsetThatDifferOrThatTheyMatch)
{
    struct Case {
        const char* name;
        uint64_t size;
        std::function<void(const std::string& folder)> change;
        JobEnd end;
        // FOLDER stands for the folder's path, which is known only once the fixture exists.
        std::string message;
    };
    const Case cases[] = {
        {"complete", 3 * S + 5, [](const std::string&) {}, JobEnd::completed,
         "The parts match the file."},
        {"a whole number of parts, the last one empty", 2 * S, [](const std::string&) {},
         JobEnd::completed, "The parts match the file."},
        {"one byte changed in a middle part, and one in a later part", 3 * S + 5,
         [](const std::string& f) {
             // Part 01 begins at byte 4096 of the file, so offset 1000 in it is byte 4096 + 1000 =
             // 5096.
             changeByte(f + "/01", 1000);
             // This second difference must not appear in the message: the compare reports the
             // earliest one.
             changeByte(f + "/02", 7);
         },
         JobEnd::partsDiffer,
         "Part 01 differs from the file at offset 1000 of the part (byte 5096 "
         "of the file)."},
        {"the first byte of the last part changed", 3 * S + 5,
         [](const std::string& f) { changeByte(f + "/03", 0); }, JobEnd::partsDiffer,
         "Part 03 differs from the file at offset 0 of the part (byte 12288 of the file)."},
        {"a middle part missing", 3 * S + 5,
         [](const std::string& f) { ASSERT_EQ(::unlink((f + "/02").c_str()), 0); },
         JobEnd::partsDiffer,
         "Part 02 is missing from 'FOLDER', so the parts do not match the file."},
        {"the last part missing", 3 * S + 5,
         [](const std::string& f) { ASSERT_EQ(::unlink((f + "/03").c_str()), 0); },
         JobEnd::partsDiffer,
         "Part 03 is missing from 'FOLDER', so the parts do not match the file."},
        {"a short part", 3 * S + 5,
         [](const std::string& f) { ASSERT_EQ(::truncate((f + "/01").c_str(), S - 1), 0); },
         JobEnd::partsDiffer,
         "Part 01 is 4095 bytes long, and the file's 4096, so the parts do not match the file."},
        {"a long last part", 3 * S + 5,
         [](const std::string& f) { writeFile(f + "/03", "tail!!"); }, JobEnd::partsDiffer,
         "Part 03 is 6 bytes long, and the file's 5, so the parts do not match the file."},
        {"a part past the file's end", 3 * S + 5,
         [](const std::string& f) { writeFile(f + "/04", "more"); }, JobEnd::partsDiffer,
         "Part 04 follows part 03, where the file ends, so the parts do not match the file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture fixture(S, kChunk, c.size);
        runJob(jobs::splitACopy, fixture.path, fixture.host);
        ASSERT_TRUE(fixture.host->completed);
        // An ASSERT that fails inside the lambda leaves only the lambda, so the checks below still
        // run for that case.
        c.change(fixture.folder);
        // Taken after the change, so that the only thing left to alter the folder is the compare.
        const std::vector<std::string> before = stamps(fixture.folder);
        const std::vector<std::string> besideBefore = listFolder(fixture.dir.path());

        // The fixture's own host already has completed set by the split, so the compare needs a
        // fresh one for the check that it does not set it.
        auto host = std::make_shared<RecordingHost>(fixture.queue, S, kChunk, &fixture.fileSystem);
        // The request names the folder of parts as its source and, in the last field, the file to
        // hold it against; the empty third field is the destination, which a compare has no use
        // for.
        quorvel::runJob({JobKind::compare, fixture.folder, {}, false, fixture.path}, host);
        host->runPosted();

        ASSERT_TRUE(host->outcome);
        EXPECT_EQ(host->outcome->end, c.end);
        std::string message = c.message;
        if (const auto at = message.find("FOLDER"); at != std::string::npos)
            message.replace(at, 6, fixture.folder);
        EXPECT_EQ(host->outcome->message, message);
        EXPECT_EQ(host->statusText, message) << "the status line says the same";
        EXPECT_FALSE(host->completed) << "a comparison is no split";
        EXPECT_EQ(stamps(fixture.folder), before) << "nothing is written";
        EXPECT_EQ(listFolder(fixture.dir.path()), besideBefore);
        EXPECT_EQ(readFile(fixture.path), fixture.original);
    }
}

// A split in place or a join in place that stopped, and the move of a split in place that a
// power cut left half done, hold the file by the folder rule: compared as a join would put it
// back, a byte changed is found where the file has it, and a file of another length is told.
TEST(Compare, AStoppedFolderIsComparedByTheRuleAJoinFollows)
{
    struct Case {
        const char* name;
        std::function<void(JobFixture&)> stop;
    };
    const Case cases[] = {
        {"a split in place stopped after its first cut",
         [](JobFixture& f) {
             // The first truncate succeeds and the second fails, so the split stops with one cut
             // made.
             f.fileSystem.failCall("truncate", 2, EIO);
             runJob(jobs::splitInPlace, f.path, f.host);
         }},
        {"a join in place stopped after part 01",
         [](JobFixture& f) {
             runJob(jobs::splitInPlace, f.path, f.host);
             // A fixture of its own keeps the injected failure away from f.fileSystem, which the
             // compares use later.
             JobFixture join(S, kChunk, 0);
             // Calls 1 to 4 copy part 01 in chunks of 1024; the fifth, the first for part 02,
             // fails. Part 01 has by then been joined and removed, while 02 and 03 are still
             // there.
             join.fileSystem.failCall("copyRange", 5, EIO);
             quorvel::runJob({JobKind::joinInPlace, f.folder, {}, false, {}}, join.host);
             join.host->runPosted();
             ASSERT_EQ(listFolder(f.folder), (std::vector<std::string>{"00", "02", "03"}));
         }},
        {"the move not finished",
         [](JobFixture& f) {
             ASSERT_EQ(::mkdir(f.folder.c_str(), 0755), 0);
             // The hard link gives the file a second name as part 00, so that part holds all 12293
             // bytes, far more than S.
             ASSERT_EQ(::link(f.path.c_str(), (f.folder + "/00").c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture fixture(S, kChunk, 3 * S + 5);
        // The stopped jobs work on the fixture's file itself, so the compare needs a separate copy
        // of the whole content.
        const std::string original = fixture.dir / "original.nsp";
        writeFile(original, fixture.original);
        c.stop(fixture);
        // Makes sure the case really produced a stopped folder; otherwise the compares below would
        // test something else.
        ASSERT_EQ(modelOf(fixture.folder, S).state, SplitFolderState::interrupted);
        const std::vector<std::string> before = stamps(fixture.folder);

        const auto compare = [&](const std::string& file) {
            auto host = std::make_shared<RecordingHost>(fixture.queue, S, kChunk,
                                                        &fixture.fileSystem);
            quorvel::runJob({JobKind::compare, fixture.folder, {}, false, file}, host);
            host->runPosted();
            // ASSERT cannot be used in a lambda that returns a value, so a missing outcome is
            // noted here and an empty one returned, which fails the callers' checks without a bad
            // dereference.
            EXPECT_TRUE(host->outcome);
            return host->outcome.value_or(JobOutcome{});
        };
        EXPECT_EQ(compare(original).message, "The parts match the file.");

        std::string changed = fixture.original;
        // Byte 2 * 4096 + 9 = 8201. The file is changed rather than the parts, so the stopped
        // folder stays as it was for the next compare.
        changed[2 * S + 9] = static_cast<char>(changed[2 * S + 9] ^ 0x5a);
        writeFile(original, changed);
        const JobOutcome differs = compare(original);
        EXPECT_EQ(differs.end, JobEnd::partsDiffer);
        // Only the position in the file is checked, because the part that holds the byte depends
        // on where the job stopped: with the move unfinished it is part 00, not 02.
        EXPECT_NE(differs.message.find("(byte " + std::to_string(2 * S + 9) + " of the file)"),
                  std::string::npos)
            << differs.message;

        // Starts again from the unchanged bytes, so the extra one at the end is the only
        // difference: 12294 against 12293.
        writeFile(original, fixture.original + "x");
        EXPECT_EQ(compare(original).message,
                  "The parts hold a file of 12293 bytes, and the file is 12294 bytes long, so "
                  "the parts do not match the file.");
        EXPECT_EQ(stamps(fixture.folder), before) << "nothing is written";
        EXPECT_EQ(bytesOf(modelOf(fixture.folder, S)), fixture.original);
    }
}

// A folder another job holds is changing under the compare: a split in place held at its
// first copy is neither read as stopped nor compared, and it goes on.
TEST(Compare, AFolderAJobHoldsIsNotCompared)
{
    JobFixture fixture(S, kChunk, 2 * S + 5);
    const std::string original = fixture.dir / "original.nsp";
    writeFile(original, fixture.original);
    std::optional<JobOutcome> compared;
    std::vector<std::string> lines;
    // Runs the compare from inside the split, just before its first copy, while the split still
    // holds the folder. Later copies return at once because compared is then set.
    fixture.fileSystem.beforeCopy = [&](const File&, uint64_t) {
        if (compared)
            return;
        JobFixture other(S, kChunk, 0);
        quorvel::runJob({JobKind::compare, fixture.folder, {}, false, original}, other.host);
        other.host->runPosted();
        compared = other.host->outcome;
        // Copied out because the other fixture ends with this call.
        lines = other.host->lines();
    };
    runJob(jobs::splitInPlace, fixture.path, fixture.host);
    ASSERT_TRUE(compared) << "the compare at the gate did not end";
    EXPECT_EQ(compared->end, JobEnd::fileSystem);
    EXPECT_EQ(compared->message,
              "'Title_split.nsp' is being split by another Quorvel. Nothing was changed.");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("stopped"), std::string::npos) << line;
    ASSERT_TRUE(fixture.host->completed) << ::testing::PrintToString(fixture.host->posted);
    EXPECT_EQ(joinParts(fixture.folder, 3), fixture.original);
}

// A read that fails is told as the failure it is, not as parts that differ.
TEST(Compare, AFileThatCannotBeReadIsAFailureOfItsOwn)
{
    JobFixture fixture(S, kChunk, 2 * S + 5);
    runJob(jobs::splitACopy, fixture.path, fixture.host);
    // The parts stay complete and only the file is gone, so an end of partsDiffer would wrongly
    // blame the parts.
    ASSERT_EQ(::unlink(fixture.path.c_str()), 0);
    auto host = std::make_shared<RecordingHost>(fixture.queue, S, kChunk, &fixture.fileSystem);
    quorvel::runJob({JobKind::compare, fixture.folder, {}, false, fixture.path}, host);
    host->runPosted();
    ASSERT_TRUE(host->outcome);
    EXPECT_EQ(host->outcome->end, JobEnd::fileSystem);
    EXPECT_EQ(host->outcome->message,
              "The file could not be opened for reading: No such file or directory.");
}

}  // namespace
}  // namespace quorvel
