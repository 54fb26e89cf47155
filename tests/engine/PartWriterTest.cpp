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

// A copy of a large file must not push the desktop's own files out of the page cache: its
// whole blocks go around it, and where the writes go through it (here a part that starts
// at an unaligned offset, as when appending onto a file of 100 bytes) only its last few
// transfers are there while it is written, and none once it is finished, however it is
// finished.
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
    const std::string before(100, 'b');
    for (const bool handedOver : {false, true}) {
        for (const uint64_t start : {uint64_t{0}, uint64_t{before.size()}}) {
            SCOPED_TRACE(std::string(handedOver ? "handed over" : "finished") +
                         (start == 0 ? ", whole blocks" : ", through the cache"));
            FaultyFileSystem fileSystem;
            RunLoopQueue queue;
            auto host = std::make_shared<RecordingHost>(queue, length, kChunkSize, &fileSystem);
            host->transfer = kTransferSize;
            const std::string partPath = dir / "00";
            writeFile(partPath, before.substr(0, start));
            auto in = fileSystem.open(input, OpenMode::read);
            auto part = fileSystem.open(partPath, OpenMode::writeExisting);
            ASSERT_TRUE(in && part);
            size_t mostSeen = 0;
            fileSystem.beforeCopy = [&](const File&, uint64_t) {
                mostSeen = std::max(mostSeen, cachedPages(partPath));
            };
            PartWriter writer(*host);
            writer.begin(std::move(*part), "00", start);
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
            if (start == 0) {
                EXPECT_EQ(mostSeen, 0u) << "whole blocks went through the cache";
            } else {
                EXPECT_GT(mostSeen, 0u) << "the copy went around the cache";
            }
            EXPECT_LE(mostSeen * 4096, mostCached);
            EXPECT_TRUE(readFile(partPath) == before.substr(0, start) + original);
            ASSERT_TRUE(fileSystem.close(*in));
        }
    }
}

}  // namespace
}  // namespace quorvel
