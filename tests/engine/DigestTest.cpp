// The digests a copy takes of what it writes, which a read-back compares the medium with
// instead of reading the file again: any change a failing medium makes must show.
#include "platform/Digest.h"
#include "platform/CopyThroughBuffer.h"
#include "platform/FileSystem.h"
#include "platform/WrittenDigests.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace test;

Digest digestOfString(const std::string& bytes)
{
    return digestOf({bytes.data(), bytes.size()});
}

TEST(Digest, AnyChangeAMediumMakesChangesTheDigest)
{
    // Past several blocks of 1 KiB and into a last, partial stripe.
    const std::string original = patternBytes(5 * 1024 + 37, 7);
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"first bit", [](std::string& b) { b[0] ^= 1; }},
        {"high bit in a block", [](std::string& b) { b[1500] ^= static_cast<char>(0x80); }},
        {"last byte", [](std::string& b) { b.back() ^= 0x10; }},
        {"a word zeroed", [](std::string& b) { std::fill_n(b.begin() + 2048, 8, '\0'); }},
        {"stripes swapped within a block",
         [](std::string& b) { std::swap_ranges(b.begin(), b.begin() + 64, b.begin() + 64); }},
        {"blocks swapped",
         [](std::string& b) { std::swap_ranges(b.begin(), b.begin() + 1024, b.begin() + 1024); }},
        {"words swapped within a stripe",
         [](std::string& b) { std::swap_ranges(b.begin(), b.begin() + 8, b.begin() + 8); }},
        {"shifted by a byte", [](std::string& b) { b = b.substr(1) + b[0]; }},
        {"a zero byte more", [](std::string& b) { b += '\0'; }},
        {"a byte less", [](std::string& b) { b.pop_back(); }},
        {"all zeros", [](std::string& b) { std::fill(b.begin(), b.end(), '\0'); }},
    };
    const Digest digest = digestOfString(original);
    EXPECT_EQ(digestOfString(std::string(original)), digest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = original;
        c.change(changed);
        ASSERT_NE(changed, original);
        const Digest other = digestOfString(changed);
        EXPECT_NE(other.low, digest.low);
        EXPECT_NE(other.high, digest.high);
    }
    EXPECT_NE(digestOfString(std::string(64, '\0')), digestOfString(std::string(65, '\0')));
    EXPECT_NE(digestOfString(std::string()), digestOfString(std::string(1, '\0')));
}

// A part digested on one path and read back on the other must still match: every length
// up to past four blocks, so every stripe and tail, and runs the size of transfers.
TEST(Digest, EveryLaneWidthGivesTheSameDigest)
{
    const std::string bytes = patternBytes((6 << 20) + 4099, 3);
    auto agree = [&](size_t offset, size_t length) {
        const std::span<const char> run(bytes.data() + offset, length);
        return digestOf(run, DigestLanes::widest) == digestOf(run, DigestLanes::one);
    };
    for (size_t length = 0; length <= 4 * 1024 + 70; ++length)
        ASSERT_TRUE(agree(length % 7, length)) << length << " bytes";
    for (const size_t length : {size_t{1} << 20, (size_t{3} << 20) - 1, (size_t{6} << 20) + 4099})
        EXPECT_TRUE(agree(bytes.size() - length, length)) << length << " bytes";
}

TEST(WrittenDigests, CoverOnlyARangeWrittenWholeWithDigests)
{
    WrittenDigests digests;
    const Digest first{1, 2}, second{3, 4}, third{5, 6};
    digests.add(100, 50, first);
    digests.add(150, 50, second);
    digests.add(300, 10, third);  // after a range moved without digests
    struct Case {
        uint64_t offset;
        uint64_t length;
        size_t runs;
    };
    const Case cases[] = {
        {100, 100, 2}, {150, 50, 1}, {300, 10, 1}, {100, 50, 1}, {100, 40, 0},  // ends within a run
        {110, 40, 0},                                                           // starts within one
        {100, 210, 0},                                                          // over the gap
        {50, 50, 0},                                                            // before them all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.length));
        EXPECT_EQ(digests.covering(c.offset, c.length).size(), c.runs);
    }
    EXPECT_EQ(digests.covering(150, 50)[0].digest, second);

    // Bytes written again: what was known of them goes.
    digests.add(120, 60, third);
    EXPECT_TRUE(digests.covering(100, 100).empty());
    ASSERT_EQ(digests.covering(120, 60).size(), 1u);
    EXPECT_EQ(digests.covering(120, 60)[0].digest, third);
    digests.clear();
    EXPECT_TRUE(digests.covering(300, 10).empty());
}

// The digests are of the bytes written, also of those read ahead on the reader's thread,
// around the page cache and through it.
TEST(WrittenDigests, ACopyTakesThemOfEveryTransferItWrites)
{
    constexpr uint64_t H = kTransferBufferSize / 2;
    for (const bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "on the disk" : "in memory");
        TempDir dir(onDisk ? diskScratch() : std::string());
        const uint64_t length = 2 * H + 5000;
        writeFile(dir / "in", patternBytes(length + 4096, 3));
        PosixFileSystem fileSystem;
        auto in = fileSystem.open(dir / "in", OpenMode::read);
        auto out = fileSystem.open(dir / "out", OpenMode::createTruncate);
        ASSERT_TRUE(in && out);
        WrittenDigests digests;
        TransferBuffer buffer;
        auto moved = fileSystem.copyRange(*in, 4096, *out, 0, length, CopyPath::throughBuffer,
                                          buffer, &digests);
        ASSERT_TRUE(moved && *moved == length);
        ASSERT_TRUE(fileSystem.close(*out) && fileSystem.close(*in));
        const auto runs = digests.covering(0, length);
        ASSERT_EQ(runs.size(), 3u);
        const std::string written = readFile(dir / "out");
        for (const DigestedRun& run : runs)
            EXPECT_EQ(run.digest, digestOfString(written.substr(run.offset, run.length)))
                << run.offset;
    }
}

}  // namespace
}  // namespace quorvel
