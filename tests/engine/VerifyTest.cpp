// Reading each part back from the medium once it is durable and comparing it with the
// file: cheap cards fail silently, so a part that does not read back as written must end
// the split, never let it complete.
#include "engine/Job.h"
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "engine/SplitConstants.h"
#include "support/JobFixture.h"
#include "support/LoopVolume.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = 4096;
constexpr int64_t kChunk = 1024;

// Whether thread `tid` of this process waits in the kernel on a futex, as a thread that has
// nothing left to do but wait for another does.
bool waitsOnAFutex(pid_t tid)
{
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number;
    syscall >> number;
    return number == std::to_string(SYS_futex);
}

// Waits, for a minute at most, until thread `tid` of this process has ended. Answers whether
// it did.
bool waitUntilEnded(pid_t tid)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    for (int looked = 0; looked < 60000 && ::access(task.c_str(), F_OK) == 0; ++looked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ::access(task.c_str(), F_OK) != 0;
}

// Waits, for a minute at most, until thread `tid` is seen waiting on a futex twice in a row:
// a short wait for a lock it takes on its way is seldom seen twice. Answers whether it was.
bool waitUntilWaiting(pid_t tid)
{
    int seen = 0;
    for (int looked = 0; looked < 60000 && seen < 2; ++looked) {
        seen = tid != 0 && waitsOnAFutex(tid) ? seen + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return seen == 2;
}

struct VerifiedCopy : JobFixture {
    explicit VerifiedCopy(uint64_t size, std::string where = "", uint64_t splitSize = S,
                          int64_t chunkSize = kChunk)
        : JobFixture(splitSize, chunkSize, size), destination(std::move(where)),
          output(destination.empty() ? folder : outputFolderPathIn(destination, path))
    {
    }
    void run(bool verify = true)
    {
        runBoundJob(
            [this, verify](const std::string& file, std::shared_ptr<JobHost> jobHost) {
                quorvel::runJob({JobKind::splitACopy, file, destination, verify, {}}, jobHost);
            },
            path, host);
    }
    // The folder a part is read back from while it is unfinished.
    std::string partOnMedium(const std::string& name) const { return output + ".partial/" + name; }

    std::string destination;
    std::string output;
};

TEST(Verify, EveryPartIsReadBackWholeOnceItIsDurable)
{
    TempDir chosen;
    for (const std::string& where : {std::string(), chosen.path()}) {
        SCOPED_TRACE(where.empty() ? "beside the file" : "into a chosen folder");
        VerifiedCopy run(2 * S + S / 3, where);
        // The last part is read back while the one before may still be, beside it.
        std::mutex readBackMutex;
        std::map<std::string, uint64_t> readBack;
        run.fileSystem.afterRead = [&](const File& file, uint64_t offset, std::span<char> bytes) {
            std::lock_guard lock(readBackMutex);
            EXPECT_EQ(offset, readBack[file.path()]) << "read back in order, once";
            readBack[file.path()] += bytes.size();
            // Only what is durable and out of the cache is worth reading.
            const auto log = run.fileSystem.log();
            EXPECT_NE(std::find(log.begin(), log.end(), "dropCachedPages " + file.path()),
                      log.end());
        };
        run.run();
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(joinParts(run.output, 3), run.original);
        // The file is read once, by the copy: the parts are compared with what it wrote.
        EXPECT_EQ(readBack, (std::map<std::string, uint64_t>{{run.partOnMedium("00"), S},
                                                             {run.partOnMedium("01"), S},
                                                             {run.partOnMedium("02"), S / 3}}));
        // The ring ends full: the last part's bytes compared, or those of the part before
        // where the job waited for it.
        EXPECT_EQ(run.host->partProgressValue().completedUnitCount(),
                  run.host->partProgressValue().totalUnitCount());

        // Each part is synced, then dropped from the cache, and all of them before the
        // parts are saved for good and published.
        const auto log = run.fileSystem.log();
        const auto at = [&](const std::string& entry) {
            const auto found = std::find(log.begin(), log.end(), entry);
            EXPECT_NE(found, log.end()) << entry;
            return found - log.begin();
        };
        for (const char* name : {"00", "01", "02"}) {
            const std::string part = run.partOnMedium(name);
            EXPECT_LT(at("create " + part), at("sync " + part));
            EXPECT_LT(at("sync " + part), at("dropCachedPages " + part));
            EXPECT_LT(at("dropCachedPages " + part),
                      at("syncDirectory " + run.output + ".partial"));
        }

        // A part is told verified, and finished, once the next is completed, and before
        // the one after is.
        const auto starting = [](std::vector<std::string> all, const std::string& start) {
            std::erase_if(all, [&](const std::string& line) { return !line.starts_with(start); });
            return all;
        };
        EXPECT_EQ(starting(run.host->lines(), "Part "),
                  (std::vector<std::string>{"Part 1 completed", "Part 2 completed",
                                            "Part 1 verified", "Part 3 completed",
                                            "Part 2 verified", "Part 3 verified"}));
        EXPECT_EQ(starting(run.host->moments(), "part "),
                  (std::vector<std::string>{"part 00 4096", "part 01 4096", "part 02 1365"}));
    }

    VerifiedCopy unverified(2 * S + S / 3);
    unverified.run(false);
    ASSERT_TRUE(unverified.host->completed);
    EXPECT_EQ(unverified.fileSystem.callCount("readAt"), 0);
    EXPECT_EQ(unverified.fileSystem.callCount("dropCachedPages"), 0);
}

TEST(Verify, OtherBytesFromTheMediumEndTheJobNamingThePartAndTheOffset)
{
    struct Case {
        const char* part;
        uint64_t offset;  // in the part
        bool chosenFolder;
    };
    const uint64_t size = 2 * S + 100;
    const Case cases[] = {
        {"00", 0, false},
        {"01", kChunk + 7, false},  // past the first chunk compared
        {"02", 99, false},          // the last byte of the file
        {"01", S - 1, true},
    };
    // Compared with the digests of what was written, or, where the copy took none (the
    // in-kernel copy), with the file.
    for (const bool withoutDigests : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.part) + " at " + std::to_string(c.offset) +
                         (withoutDigests ? ", without digests" : ""));
            TempDir chosen;
            VerifiedCopy run(size, c.chosenFolder ? chosen.path() : "");
            run.fileSystem.copiesWithoutDigests = withoutDigests;
            const std::string corrupted = run.partOnMedium(c.part);
            run.fileSystem.afterRead = [&](const File& file, uint64_t offset,
                                           std::span<char> bytes) {
                if (file.path() == corrupted && offset <= c.offset &&
                    c.offset < offset + bytes.size())
                    bytes[c.offset - offset] ^= 0x20;
            };
            run.run();
            EXPECT_FALSE(run.host->completed);
            ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
            EXPECT_EQ(run.host->statusText,
                      "Part " + std::string(c.part) +
                          " did not read back as it was written: the "
                          "first byte that differs is at offset " +
                          std::to_string(c.offset) +
                          " of the part. The medium may be failing; the split was not completed.");
            EXPECT_NE(run.host->errors[0].description().find(corrupted), std::string::npos)
                << run.host->errors[0].description();
            const auto lines = run.host->lines();
            const int failing = std::stoi(c.part) + 1;
            for (int part = 1; part <= 3; ++part) {
                const bool verified = std::find(lines.begin(), lines.end(),
                                                "Part " + std::to_string(part) + " verified") !=
                                      lines.end();
                EXPECT_EQ(verified, part < failing) << part;
            }
            EXPECT_FALSE(exists(run.output)) << "a split that failed its check is never published";
            EXPECT_EQ(readFile(run.path), run.original);
        }
}

// A part is read back while the next one is copied, so the disk does both at once; a part
// found to differ stops that copy at its next transfer, and is what the user is told.
TEST(Verify, APartIsReadBackBesideTheCopyOfTheNextWhichAFailureThereStops)
{
    // Each side waits, for a while, until the other has begun.
    const auto waitFor = [](const std::atomic<bool>& begun) {
        for (int waited = 0; waited < 1000 && !begun; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return begun.load();
    };
    {
        SCOPED_TRACE("beside");
        VerifiedCopy run(2 * S + 5);
        std::atomic<bool> nextCopied = false;
        std::atomic<bool> readBackBegun = false;
        std::atomic<bool> copySawReadBack = false;
        std::atomic<bool> readBackSawCopy = false;
        run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
            if (in.path() != run.path || offset != S)
                return;
            nextCopied = true;
            copySawReadBack = waitFor(readBackBegun);
        };
        run.fileSystem.afterRead = [&](const File& file, uint64_t offset, std::span<char>) {
            if (file.path() != run.partOnMedium("00") || offset != 0)
                return;
            readBackBegun = true;
            readBackSawCopy = waitFor(nextCopied);
        };
        run.run();
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        EXPECT_TRUE(copySawReadBack && readBackSawCopy)
            << "part 01 is copied while part 00 is read back";
        EXPECT_EQ(joinParts(run.output, 3), run.original);
    }
    {
        SCOPED_TRACE("stopped");
        constexpr uint64_t part = 64 * kChunk;
        VerifiedCopy run(2 * part + 5, "", part);
        std::atomic<int> nextTransfers = 0;
        // The read-back reads the file only to find the byte that differs, and fails the
        // moment it has.
        std::atomic<bool> differenceFound = false;
        std::atomic<pid_t> readBackThread = 0;
        std::atomic<pid_t> fileReader = 0;
        std::atomic<bool> readBackEnded = false;
        run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
            if (in.path() != run.path || offset < part)
                return;
            // The first transfer waits until the read-back has returned its failure: the
            // thread that read the file has ended, and the read-back's own waits for more.
            if (++nextTransfers == 1)
                readBackEnded = waitFor(differenceFound) && waitUntilEnded(fileReader) &&
                                waitUntilWaiting(readBackThread);
        };
        run.fileSystem.afterRead = [&](const File& file, uint64_t offset, std::span<char> bytes) {
            if (file.path() == run.path) {
                fileReader = ::gettid();
                differenceFound = true;
            }
            // The part is read on the read-back's own thread, the file on one of its own.
            if (file.path() == run.partOnMedium("00") && offset == 0) {
                readBackThread = ::gettid();
                bytes[3] ^= 0x20;
            }
        };
        run.run();
        EXPECT_TRUE(readBackEnded) << "the read-back of part 00 never returned";
        EXPECT_FALSE(run.host->completed);
        EXPECT_EQ(run.host->statusText,
                  "Part 00 did not read back as it was written: the first byte that differs is "
                  "at offset 3 of the part. The medium may be failing; the split was not "
                  "completed.");
        EXPECT_EQ(nextTransfers, 1) << "part 01's copy stops at its transfer after the failure";
        EXPECT_FALSE(exists(run.output));
    }
    {
        SCOPED_TRACE("a copy that fails stops the read-back beside it");
        constexpr uint64_t part = 64 * kChunk;
        VerifiedCopy run(2 * part + 5, "", part);
        std::atomic<int> reads = 0;
        std::atomic<pid_t> jobThread = 0;
        std::atomic<bool> readBackBegun = false;
        std::atomic<bool> copyFailed = false;
        // Part 01's copy goes on once part 00's read-back has begun, which waits until the
        // copy has failed and the job waits for the read-back.
        run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
            jobThread = ::gettid();
            if (in.path() == run.path && offset == part)
                waitFor(readBackBegun);
        };
        run.fileSystem.afterRead = [&](const File& file, uint64_t, std::span<char>) {
            if (file.path() != run.partOnMedium("00") || ++reads != 1)
                return;
            readBackBegun = true;
            copyFailed = waitUntilWaiting(jobThread);
        };
        run.fileSystem.failCallOn("copyRange", run.partOnMedium("01"), 2, EIO);
        run.run();
        EXPECT_TRUE(copyFailed) << "part 01's copy never failed and waited for the read-back";
        EXPECT_FALSE(run.host->completed);
        EXPECT_NE(run.host->statusText.find("Part 01 could not be written"), std::string::npos)
            << run.host->statusText;
        EXPECT_LT(reads, 64) << "of part 00's reads";
        EXPECT_FALSE(exists(run.output));
    }
}

// A part is read back slice by slice while it is still written, once each slice has
// reached the medium: a slice that differs is found before the part's copy has ended, and
// stops the job as a difference found later would.
TEST(Verify, ASliceThatDiffersInTheMiddleOfAPartStopsTheJob)
{
    // Slices are saved only some transfers behind the copy, so the part is large enough
    // for several of them before it ends.
    constexpr uint64_t part = 40 << 20;
    constexpr int64_t transfer = 1 << 20;
    VerifiedCopy run(2 * part + 5, "", part, transfer);
    run.host->transfer = transfer;
    std::atomic<bool> sliceReadBack = false;
    std::atomic<bool> readWhileCopied = false;
    std::atomic<bool> partCopied = false;
    // The part's last transfer waits until its first slice has been read back.
    run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
        if (in.path() != run.path || offset != part - transfer)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!sliceReadBack && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        partCopied = true;
    };
    // The medium gives the byte back changed at every read; the slice is read again, beside
    // the file, to find it, by then maybe once the copy went on.
    run.fileSystem.afterRead = [&](const File& file, uint64_t offset, std::span<char> bytes) {
        if (file.path() != run.partOnMedium("00") || offset != 0)
            return;
        // Only the first read of the slice tells when it came: the difference found, the
        // part is read again to find the first byte that differs.
        if (!sliceReadBack.exchange(true))
            readWhileCopied = !partCopied;
        bytes[3] ^= 0x20;
    };
    run.run();
    EXPECT_TRUE(readWhileCopied) << "part 00's first slice is read back before its copy ends";
    EXPECT_FALSE(run.host->completed);
    ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
    EXPECT_EQ(run.host->statusText,
              "Part 00 did not read back as it was written: the first byte that differs is at "
              "offset 3 of the part. The medium may be failing; the split was not completed.");
    const auto lines = run.host->lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Part 1 verified"), lines.end());
    EXPECT_FALSE(exists(run.output));
    EXPECT_EQ(readFile(run.path), run.original);
}

// Both joins read each part back the same way as they write it into the file they build:
// a byte of the joined file that differs in the middle of part 01 is found before that
// part's copy has ended, and stops the join as a difference found later would, with the
// file not named and every part kept.
TEST(Verify, ASliceThatDiffersInTheMiddleOfAJoinedFileStopsTheJoin)
{
    constexpr uint64_t part = 40 << 20;
    constexpr int64_t transfer = 1 << 20;
    struct Case {
        const char* name;
        Job job;
        std::string joined;  // the file read back, relative to the folder's parent
    };
    const Case cases[] = {
        {"copy", jobs::verifiedJoinACopy, "Title.nsp"},
        {"in place", jobs::verifiedJoinInPlace, "Title_split.nsp/00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture run(part, transfer, 2 * part + 5);
        run.host->transfer = transfer;
        ASSERT_EQ(::mkdir(run.folder.c_str(), 0755), 0);
        for (int64_t index = 0; index < 3; ++index)
            writeFile(partPath(run.folder, index), run.original.substr(index * part, part));
        ASSERT_EQ(::unlink(run.path.c_str()), 0);
        const std::string joined = run.dir / c.joined;
        std::atomic<bool> sliceReadBack = false;
        std::atomic<bool> readWhileCopied = false;
        std::atomic<bool> partCopied = false;
        // Part 01's last transfer waits, at most 2 minutes, until its first slice has been
        // read back.
        run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
            if (in.path() != partPath(run.folder, 1) || offset != part - transfer)
                return;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!sliceReadBack && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            partCopied = true;
        };
        run.fileSystem.afterRead = [&](const File& file, uint64_t offset, std::span<char> bytes) {
            if (file.path() != joined || offset != part)
                return;
            // Only the first read of the slice tells when it came: the difference found, the
            // file is read again to find the first byte that differs.
            if (!sliceReadBack.exchange(true))
                readWhileCopied = !partCopied;
            bytes[3] ^= 0x20;
        };
        runJob(c.job, run.folder, run.host);
        EXPECT_TRUE(readWhileCopied) << "part 01's first slice is read back before its copy ends";
        EXPECT_TRUE(run.host->joinedFile.empty());
        ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(run.host->statusText.rfind(
                      "Part 01 did not read back as it was written into the joined file: the "
                      "first byte that differs is at offset " +
                          std::to_string(part + 3) +
                          " of the joined file. The medium may be failing; the join was not "
                          "completed.",
                      0),
                  0u)
            << run.host->statusText;
        const auto lines = run.host->lines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "Part 01 verified"), lines.end());
        EXPECT_EQ(listFolder(run.dir.path()), std::vector<std::string>{"Title_split.nsp"});
        EXPECT_EQ(listFolder(run.folder), (std::vector<std::string>{"00", "01", "02"}));
        for (int64_t index = 0; index < 3; ++index)
            EXPECT_EQ(readFile(partPath(run.folder, index)),
                      run.original.substr(index * part, part))
                << partName(index);
    }
}

// Another program rewrites the file, its length kept, while a part is copied or read
// back: the part then holds neither the file as it was nor as it is, or the read-back,
// which compares the part with what was written, cannot see it. The change checks of the
// copy tell it, and that, not the medium, is what the user is told.
TEST(Verify, AFileRewrittenDuringTheCopyOrTheReadBackIsToldAsChanged)
{
    enum class When { whileCopied, whileReadBack };
    for (const bool withoutDigests : {false, true})
        for (const When when : {When::whileCopied, When::whileReadBack}) {
            SCOPED_TRACE(
                std::string(when == When::whileCopied ? "while copied" : "while read back") +
                (withoutDigests ? ", without digests" : ""));
            VerifiedCopy run(2 * S + 100);
            run.fileSystem.copiesWithoutDigests = withoutDigests;
            bool rewritten = false;
            const auto rewrite = [&] {
                if (rewritten)
                    return;
                // Part 01's last chunk, ahead of its copy and of its read-back, written in
                // place: the copy of part 02 may read the file meanwhile, and must never
                // find it cut short.
                waitPastChangeTime(run.path);
                std::fstream file(run.path, std::ios::binary | std::ios::in | std::ios::out);
                file.seekp(static_cast<std::streamoff>(2 * S - 1));
                file.put(static_cast<char>(run.original[2 * S - 1] ^ 0x20));
                file.close();
                ASSERT_TRUE(file) << "rewrite " << run.path;
                rewritten = true;
            };
            run.fileSystem.beforeCopy = [&](const File& in, uint64_t offset) {
                if (when == When::whileCopied && in.path() == run.path && offset == S + kChunk)
                    rewrite();
            };
            run.fileSystem.afterRead = [&](const File& file, uint64_t offset, std::span<char>) {
                if (when == When::whileReadBack && file.path() == run.partOnMedium("01") &&
                    offset == 0)
                    rewrite();
            };
            run.run();
            EXPECT_FALSE(run.host->completed);
            ASSERT_TRUE(rewritten);
            ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
            EXPECT_EQ(run.host->statusText,
                      "The file changed while it was being split; the parts do not hold it.");
            EXPECT_FALSE(exists(run.output));
        }
}

TEST(Verify, AReadBackThatCannotBeMadeEndsTheJob)
{
    struct Case {
        const char* name;
        std::function<void(VerifiedCopy&)> arrange;
        std::string saying;
    };
    const Case cases[] = {
        // The second read of the first part.
        {"read error",
         [](VerifiedCopy& run) {
             run.fileSystem.failCallOn("readAt", run.partOnMedium("00"), 2, EIO);
         },
         "Part 00 could not be read back to verify it: Input/output error. The split was not "
         "completed."},
        {"cache not dropped",
         [](VerifiedCopy& run) {
             run.fileSystem.failCallOn("dropCachedPages", run.partOnMedium("00"), 1, EINVAL);
         },
         "Part 00 could not be read back to verify it: Invalid argument."},
        {"not saved",
         [](VerifiedCopy& run) {
             run.fileSystem.failCallOn("sync", run.partOnMedium("01"), 1, EIO);
         },
         "Part 01 could not be saved: Input/output error."},
        {"part cut short before it was read back",
         [](VerifiedCopy& run) {
             run.fileSystem.afterRead = [&run](const File& file, uint64_t offset, std::span<char>) {
                 if (file.path() == run.partOnMedium("00") && offset == 0) {
                     ASSERT_EQ(::truncate(file.path().c_str(), S / 2), 0);
                 }
             };
         },
         "Part 00 could not be read back to verify it: end of file at offset 2048, expected 1024 "
         "more bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerifiedCopy run(S + S / 2);
        c.arrange(run);
        run.run();
        EXPECT_FALSE(run.host->completed);
        ASSERT_EQ(run.host->errors.size(), 1u) << ::testing::PrintToString(run.host->posted);
        EXPECT_NE(run.host->statusText.find(c.saying), std::string::npos) << run.host->statusText;
        EXPECT_FALSE(exists(run.output));
        EXPECT_EQ(readFile(run.path), run.original);
    }
}

TEST(Verify, ACancelDuringTheReadBackLeavesNothingButTheFile)
{
    VerifiedCopy run(2 * S + 5);
    run.fileSystem.afterRead = [&](const File& file, uint64_t offset, std::span<char>) {
        if (file.path() == run.partOnMedium("01") && offset == kChunk)
            run.host->cancellation().cancel();
    };
    run.run();
    EXPECT_FALSE(run.host->completed);
    EXPECT_EQ(run.host->posted.back(), std::string("showStatus: ") + messages::kCopyCancelled);
    EXPECT_FALSE(exists(run.output));
    EXPECT_FALSE(exists(run.output + ".partial"));
    EXPECT_EQ(readFile(run.path), run.original);
}

// Bytes this process has had read from block devices, as the kernel counts them.
uint64_t bytesReadFromDevices()
{
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        uint64_t value = 0;
        io >> value;
        if (key == "read_bytes:")
            return value;
    }
    return 0;
}

// On a real volume, the parts are read back from the device: a verified copy reads the
// parts' bytes more from devices than the same copy unverified (within a few blocks, which
// the kernel counts where it reads whole blocks).
TEST(Verify, OnARealVolumeThePartsAreReadFromTheDevice)
{
    LoopVolume volume("ext4", 128 << 20, "-q -F");
    SKIP_UNLESS_MOUNTED(volume);
    if (bytesReadFromDevices() == 0 && !std::ifstream("/proc/self/io"))
        GTEST_SKIP() << "no I/O accounting in /proc/self/io";
    const uint64_t part = 4 << 20;
    const uint64_t size = 2 * part + (1 << 20) + 5;
    uint64_t readWhen[2] = {};
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "verified" : "not verified");
        VerifiedCopy run(size, volume.path(), part, kChunkSize);
        const uint64_t before = bytesReadFromDevices();
        run.run(verify);
        readWhen[verify] = bytesReadFromDevices() - before;
        ASSERT_TRUE(run.host->completed) << ::testing::PrintToString(run.host->posted);
        EXPECT_EQ(joinParts(run.output, 3), run.original);
    }
    EXPECT_GE(readWhen[true] - readWhen[false], size - size / 100);
}

}  // namespace
}  // namespace quorvel
