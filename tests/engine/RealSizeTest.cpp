// The extent-sharing path of the splits and the joins on a loop-mounted XFS image, with
// small parts and at the real part size on sparse files.
#include "engine/OutputLayout.h"
#include "engine/SplitConstants.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/LoopVolume.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

constexpr uint64_t S = kSplitSize;

// Keeps the parts in index order, since the list is compared as one run of bytes with a single
// file.
std::vector<std::string> partPaths(const std::string& folder, int64_t count)
{
    std::vector<std::string> paths;
    for (int64_t i = 0; i < count; ++i)
        paths.push_back(partPath(folder, i));
    return paths;
}

TEST(ExtentSharing, BothJobsShareWholePartsAndStayExact)
{
    LoopVolume volume = xfsVolume(512 << 20);
    SKIP_UNLESS_MOUNTED(volume);
    constexpr uint64_t kPart = 64 << 10;
    // Three full parts of 65,536 bytes and a rest of 100, 196,708 bytes in all, which is why four
    // parts are joined below.
    const std::string original = patternBytes(3 * kPart + 100);
    for (Job job : {jobs::splitACopy, jobs::splitInPlace}) {
        const bool inPlace = job == jobs::splitInPlace;
        SCOPED_TRACE(inPlace ? "in place" : "copy");
        // The folder has to lie on the mounted volume, as extents can be shared just within one
        // file system. Each job gets a new one, so the second finds no output of the first.
        TempDir dir(volume.path());
        writeFile(dir / "Title.nsp", original);
        ::sync();
        // No failure is set here: this file system serves to count the copyRange calls.
        FaultyFileSystem fileSystem;
        RunLoopQueue queue;
        auto host = std::make_shared<RecordingHost>(queue, kPart, 4096, &fileSystem);
        runJob(job, dir / "Title.nsp", host);
        ASSERT_TRUE(host->completed) << ::testing::PrintToString(host->posted);
        EXPECT_EQ(joinParts(dir / "Title_split.nsp", 4), original);
        // The bytes above would match after a plain copy too, so this count is what proves the
        // sharing.
        EXPECT_EQ(fileSystem.callCount("copyRange"), 0) << "every part was shared, none copied";
        // In place, part 00 is the file itself moved into the folder, so its bytes are not counted
        // as work: 196,708 - 65,536 = 131,172.
        EXPECT_EQ(host->nspProgressValue().completedUnitCount(),
                  static_cast<int64_t>(original.size() - (inPlace ? kPart : 0)));
    }
}

TEST(ExtentSharing, RealPartSizeSplitsInMomentsWithoutUsingSpace)
{
    LoopVolume volume = xfsVolume(uint64_t(20) << 30);  // the copy job asks for twice the file free
    SKIP_UNLESS_MOUNTED(volume);
    // Two full parts and a third of 5 bytes, a little under 8 GiB, so that twice the size still
    // fits on the 20 GiB volume.
    const uint64_t size = 2 * S + 5;
    for (Job job : {jobs::splitACopy, jobs::splitInPlace}) {
        TempDir dir(volume.path());
        const std::string path = dir / "Title.nsp";
        // Data at both ends of every part, so that a shared range off by a block shows.
        makeSparseFile(path, size, {0, S - 1, S, 2 * S - 1, 2 * S, 2 * S + 4});
        // A second file with the same data at the same offsets is the one to compare with, because
        // the split in place uses up the first.
        TempDir reference;
        const std::string copy = reference / "Title.nsp";
        makeSparseFile(copy, size, {0, S - 1, S, 2 * S - 1, 2 * S, 2 * S + 4});
        RunLoopQueue queue;
        auto host = std::make_shared<RecordingHost>(queue, kSplitSize, kChunkSize);
        const auto start = std::chrono::steady_clock::now();
        runJob(job, path, host);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(host->completed) << ::testing::PrintToString(host->posted);
        // This host is given no file system that counts calls, so the time limit stands for the
        // sharing here.
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_TRUE(sameContent(partPaths(dir / "Title_split.nsp", 3), copy));
    }
}

TEST(ExtentSharing, BothJoinsShareWholePartsAndStayExact)
{
    LoopVolume volume = xfsVolume(512 << 20);
    SKIP_UNLESS_MOUNTED(volume);
    constexpr uint64_t kPart = 64 << 10;
    const std::string original = patternBytes(3 * kPart + 100);
    for (Job join : {jobs::joinACopy, jobs::joinInPlace}) {
        const bool inPlace = join == jobs::joinInPlace;
        SCOPED_TRACE(inPlace ? "in place" : "copy");
        TempDir dir(volume.path());
        writeFile(dir / "Title.nsp", original);
        RunLoopQueue queue;
        auto splitter = std::make_shared<RecordingHost>(queue, kPart, 4096);
        // The parts to join come from a real split, made with a host of its own so that its calls
        // and posts stay out of the join's record.
        runJob(jobs::splitACopy, dir / "Title.nsp", splitter);
        ASSERT_TRUE(splitter->completed);
        // The joined file takes the name the original had, beside the folder, so that name has to
        // be free before the join starts.
        ASSERT_EQ(::unlink((dir / "Title.nsp").c_str()), 0);
        ::sync();

        FaultyFileSystem fileSystem;
        auto host = std::make_shared<RecordingHost>(queue, kPart, 4096, &fileSystem);
        join(dir / "Title_split.nsp", host);
        // The outcome reaches the host through posted calls, so these have to run before
        // joinedFile is read.
        host->runPosted();
        ASSERT_EQ(host->joinedFile, dir / "Title.nsp") << ::testing::PrintToString(host->posted);
        EXPECT_EQ(readFile(dir / "Title.nsp"), original);
        EXPECT_EQ(fileSystem.callCount("copyRange"), 0) << "every part was shared, none copied";
        // A join in place uses up the split folder, while a join to a copy leaves it.
        EXPECT_EQ(exists(dir / "Title_split.nsp"), !inPlace);
    }
}

TEST(ExtentSharing, RealPartSizeJoinsInMomentsWithoutUsingSpace)
{
    LoopVolume volume = xfsVolume(uint64_t(20) << 30);  // join a copy asks for the file's size free
    SKIP_UNLESS_MOUNTED(volume);
    const uint64_t size = 2 * S + 5;
    // The first and last byte of the three parts; the third is 5 bytes long, so it ends at 2 * S +
    // 4.
    const std::vector<uint64_t> markers = {0, S - 1, S, 2 * S - 1, 2 * S, 2 * S + 4};
    for (Job join : {jobs::joinACopy, jobs::joinInPlace}) {
        SCOPED_TRACE(join == jobs::joinInPlace ? "in place" : "copy");
        TempDir dir(volume.path());
        const std::string path = dir / "Title.nsp";
        makeSparseFile(path, size, markers);
        TempDir reference;
        makeSparseFile(reference / "Title.nsp", size, markers);
        RunLoopQueue queue;
        auto splitter = std::make_shared<RecordingHost>(queue, kSplitSize, kChunkSize);
        // Splitting in place also moves the file away from its old name, which leaves that name
        // free for the join without an unlink.
        runJob(jobs::splitInPlace, path, splitter);
        ASSERT_TRUE(splitter->completed);
        // Taken after the split, so that the difference measured at the end is the join's alone.
        const uint64_t freeBefore = freeBytesAt(dir.path());

        auto host = std::make_shared<RecordingHost>(queue, kSplitSize, kChunkSize);
        const auto start = std::chrono::steady_clock::now();
        join(dir / "Title_split.nsp", host);
        host->runPosted();
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(host->joinedFile, path) << ::testing::PrintToString(host->posted);
        EXPECT_LT(took, std::chrono::seconds(5));
        std::cout << "joined 2 x 0xFFFF0000 + 5 bytes in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
        EXPECT_TRUE(sameContent({path}, reference / "Title.nsp"));
        // The join may use less than 64 MiB of new space, which leaves room for the volume's own
        // bookkeeping.
        EXPECT_GT(freeBytesAt(dir.path()) + (64 << 20), freeBefore) << "shared, not copied";
    }
}

}  // namespace
}  // namespace quorvel
