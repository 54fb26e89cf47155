#include "engine/PartWriter.h"
#include "engine/SplitConstants.h"
#include "support/Files.h"
#include "support/JobFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

// A copy of a large file goes through the page cache, but must not push the desktop's own
// files out of it: while a part is written, only its last few transfers are there, and
// none once it is finished, however it is finished.
TEST(PartWriter, APartKeepsOnlyItsLastTransfersInThePageCache)
{
    constexpr uint64_t M = 1 << 20;
    constexpr uint64_t length = 96 * M;
    // What may still be in the cache: the transfers behind the newest write-back, the one
    // that started it and the one being written.
    constexpr uint64_t mostCached = 24 * M + 2 * kTransferSize + 4 * M;
    TempDir dir(diskScratch());
    struct statfs volume {};
    if (::statfs(dir.path().c_str(), &volume) == 0 && volume.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "needs a disk: a tmpfs keeps every page of its files in the cache";
    const std::string input = dir / "input";
    const std::string original = patternBytes(length);
    writeFile(input, original);
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over" : "finished");
        FaultyFileSystem fileSystem;
        RunLoopQueue queue;
        auto host = std::make_shared<RecordingHost>(queue, length, kChunkSize, &fileSystem);
        host->transfer = kTransferSize;
        const std::string partPath = dir / "00";
        ::unlink(partPath.c_str());
        auto in = fileSystem.open(input, OpenMode::read);
        auto part = fileSystem.open(partPath, OpenMode::createTruncate);
        ASSERT_TRUE(in && part);
        size_t mostSeen = 0;
        fileSystem.beforeCopy = [&](const File&, uint64_t) {
            mostSeen = std::max(mostSeen, cachedPages(partPath));
        };
        PartWriter writer(*host);
        writer.begin(std::move(*part), "00");
        ASSERT_TRUE(writer.append(*in, 0, length));
        if (fileSystem.callCount("copyRange") == 0)
            GTEST_SKIP() << "the test folder's file system shares extents instead of copying";
        if (handedOver) {
            auto file = writer.handOver();
            ASSERT_TRUE(file);
            EXPECT_EQ(cachedPages(partPath), 0u);
            ASSERT_TRUE(fileSystem.close(*file));
        } else {
            ASSERT_TRUE(writer.finish(PartWriter::Durability::later));
            EXPECT_EQ(cachedPages(partPath), 0u);
        }
        EXPECT_GT(mostSeen, 0u) << "the copy went around the cache";
        EXPECT_LE(mostSeen * 4096, mostCached);
        EXPECT_TRUE(readFile(partPath) == original);
        ASSERT_TRUE(fileSystem.close(*in));
    }
}

}  // namespace
}  // namespace quorvel
