#include "engine/NoReplaceMove.h"
#include "platform/BackgroundThreads.h"
#include "platform/Console.h"
#include "platform/CopyThroughBuffer.h"
#include "platform/FileSystem.h"
#include "platform/Progress.h"
#include "platform/RangeCopier.h"
#include "platform/RunLoopQueue.h"
#include "support/Files.h"
#include "support/JobFixture.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <optional>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <variant>

namespace quorvel {
namespace {

using namespace test;

TEST(Console, LinesFromManyThreadsNeverSplit)
{
    StdoutCapture out;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            const std::string line(1000 + t, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i)
                console::printLine(line);
        });
    for (auto& thread : threads)
        thread.join();
    const auto lines = out.lines();
    ASSERT_EQ(lines.size(), 1600u);
    for (const auto& line : lines)
        ASSERT_EQ(line, std::string(line.size(), line[0])) << "a line was split";
}

TEST(Progress, FractionStaysWithinBoundsForAnyTotal)
{
    Progress progress(100);
    progress.setCompletedUnitCount(50);
    EXPECT_DOUBLE_EQ(*progress.fractionCompleted(), 0.5);
    progress.setCompletedUnitCount(250);
    EXPECT_DOUBLE_EQ(*progress.fractionCompleted(), 1.0);
    for (int64_t total : {int64_t(0), int64_t(-5), int64_t(-4294901760)}) {
        progress.setTotalUnitCount(total);
        EXPECT_FALSE(progress.fractionCompleted().has_value()) << total;
    }
}

TEST(Queues, MainQueueRunsInPostingOrderAndBackgroundRunsLowered)
{
    RunLoopQueue main;
    std::vector<int> order;
    std::atomic<int> niceness = -100;
    BackgroundThreads background;
    ASSERT_TRUE(background.submit([&] {
        niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        for (int i = 0; i < 100; ++i)
            main.post([&order, i] { order.push_back(i); });
    }));
    background.waitUntilIdle();
    EXPECT_FALSE(background.isBusy());
    main.runPending();
    ASSERT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_GT(niceness.load(), 0);
}

TEST(FileSystem, NothingFollowsOrReplacesALinkAtTheTarget)
{
    TempDir dir;
    PosixFileSystem& fileSystem = posixFileSystem();
    writeFile(dir / "target", "keep me");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);

    auto folder = fileSystem.open(dir.path(), OpenMode::folder);
    ASSERT_TRUE(folder);
    EXPECT_EQ(fileSystem.createFileIn(*folder, "link").error().code(), EEXIST);
    EXPECT_EQ(fileSystem.open(dir / "link", OpenMode::writeExisting).error().code(), ELOOP);
    EXPECT_EQ(fileSystem.open(dir / "link", OpenMode::readWrite).error().code(), ELOOP);
    writeFile(dir / "other", "other");
    EXPECT_EQ(moveItemNoReplace(fileSystem, dir / "other", dir / "link").error().code(), EEXIST);
    EXPECT_EQ(readFile(dir / "target"), "keep me");
    EXPECT_EQ(readFile(dir / "other"), "other");
}

TEST(FileSystem, CopyRangeIsExactInTheKernelAndThroughTheFallback)
{
    TempDir dir;
    const std::string bytes = patternBytes(100000);
    writeFile(dir / "in", bytes);
    for (bool refused : {false, true}) {
        PosixFileSystem fileSystem;
        RangeCopier copier(fileSystem, refused ? CopyStrategy::readWrite : CopyStrategy::inKernel);
        auto in = fileSystem.open(dir / "in", OpenMode::read);
        auto out = fileSystem.open(dir / "out", OpenMode::createTruncate);
        ASSERT_TRUE(in && out);
        auto first = copier.copy(*in, 1000, *out, 0, 5000);
        auto rest = copier.copy(*in, 6000, *out, 5000, 200000);
        ASSERT_TRUE(first && rest);
        EXPECT_EQ(*first, 5000u);
        EXPECT_EQ(*rest, 94000u) << "short only where the input ends";
        ASSERT_TRUE(fileSystem.close(*out));
        EXPECT_EQ(readFile(dir / "out"), bytes.substr(1000)) << (refused ? "fallback" : "kernel");
    }
}

// A file system that offloads copies, whose in-kernel copy answers as scripted: each
// answer is the bytes to move (then moved for real) or an errno.
struct ScriptedKernelCopy : PosixFileSystem {
    std::vector<std::variant<uint64_t, int>> answers;
    std::vector<CopyPath> paths;
    bool offloadsCopies(const File&) override { return true; }
    Result<uint64_t> copyRange(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                               uint64_t length, CopyPath path, TransferBuffer& buffer,
                               WrittenDigests* digests) override
    {
        paths.push_back(path);
        if (path == CopyPath::inKernel && !answers.empty()) {
            const auto answer = answers.front();
            answers.erase(answers.begin());
            if (const int* code = std::get_if<int>(&answer))
                return Error::fromErrno("copy_file_range", out.path(), *code);
            length = std::min(length, std::get<uint64_t>(answer));
        }
        return PosixFileSystem::copyRange(in, inOffset, out, outOffset, length, path, buffer,
                                          digests);
    }
};

// The kernel's refusal before anything moved drops back to the buffer for the rest of the
// job; any other failure, or a refusal once bytes moved, is the copy's failure.
TEST(FileSystem, ARangeCopyDropsBackToTheBufferOnlyWhenTheKernelRefusesAtOnce)
{
    const CopyPath kernel = CopyPath::inKernel;
    const CopyPath buffer = CopyPath::throughBuffer;
    struct Case {
        const char* what;
        std::vector<std::variant<uint64_t, int>> answers;
        int failure;  // 0: both copies complete
        std::vector<CopyPath> paths;
    };
    const Case cases[] = {
        {"in the kernel",
         {uint64_t{3000}, uint64_t{3000}, uint64_t{4000}},
         0,
         {kernel, kernel, kernel}},
        {"refused at once", {EXDEV}, 0, {kernel, buffer, buffer}},
        {"not supported at once", {EOPNOTSUPP}, 0, {kernel, buffer, buffer}},
        {"out of space at once", {ENOSPC}, ENOSPC, {kernel}},
        {"refused halfway", {uint64_t{1000}, EXDEV}, EXDEV, {kernel, kernel}},
    };
    TempDir dir;
    const std::string bytes = patternBytes(10000);
    writeFile(dir / "in", bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedKernelCopy fileSystem;
        fileSystem.answers = c.answers;
        RangeCopier copier(fileSystem);
        auto in = fileSystem.open(dir / "in", OpenMode::read);
        auto out = fileSystem.open(dir / "out", OpenMode::createTruncate);
        ASSERT_TRUE(in && out);
        auto first = copier.copy(*in, 0, *out, 0, 6000);
        if (c.failure != 0) {
            ASSERT_FALSE(first);
            EXPECT_EQ(first.error().code(), c.failure);
        } else {
            auto second = copier.copy(*in, 6000, *out, 6000, 4000);
            ASSERT_TRUE(first && second);
            EXPECT_EQ(*first + *second, bytes.size());
            EXPECT_EQ(readFile(dir / "out"), bytes);
        }
        EXPECT_EQ(fileSystem.paths, c.paths);
        ASSERT_TRUE(fileSystem.close(*out));
    }
}

// A copy through the buffer that fails says which of its two files failed, whatever
// their names: the job words a read of the file and a write of the part differently. (The
// in-kernel copy cannot tell, and is told as the written file's.)
TEST(FileSystem, AFailedCopySaysWhichFileFailed)
{
    TempDir dir;
    writeFile(dir / "a", patternBytes(8192));
    writeFile(dir / "b", patternBytes(8192, 2));
    PosixFileSystem fileSystem;
    struct Case {
        OpenMode in, out;
        CopySide side;
    };
    // A file open for writing only cannot be read, one open for reading cannot be
    // written: EBADF, on the one side each time.
    const Case cases[] = {
        {OpenMode::writeExisting, OpenMode::writeExisting, CopySide::source},
        {OpenMode::read, OpenMode::read, CopySide::target},
    };
    for (const Case& c : cases) {
        auto in = fileSystem.open(dir / "a", c.in);
        auto out = fileSystem.open(dir / "b", c.out);
        ASSERT_TRUE(in && out);
        TransferBuffer buffer;
        auto copied = fileSystem.copyRange(*in, 0, *out, 0, 4096, CopyPath::throughBuffer, buffer,
                                           nullptr);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().side(), c.side) << copied.error().description();
    }
}

// Whole blocks are read and written around the page cache and the rest through it, and
// everything through it on a file system without direct transfers; the bytes are exact
// either way, the range never spills past its end, and the files' flags are their own
// again afterwards.
TEST(FileSystem, CopyThroughTheBufferIsExactAtEveryAlignment)
{
    constexpr uint64_t M = 1 << 20;
    constexpr uint64_t B = kTransferBufferSize;
    struct Case {
        const char* what;
        uint64_t inOffset, outOffset, length, moved;
    };
    const uint64_t inputSize = B + 3 * M + 1000;
    const Case cases[] = {
        {"aligned, more than one buffer", 0, 0, B + 3 * M, B + 3 * M},
        {"aligned start, the input's unaligned end", 4096, 0, B + 4 * M, inputSize - 4096},
        {"aligned start, an unaligned end inside the input", 8192, 0, 2 * M + 123, 2 * M + 123},
        {"unaligned input", 100, 0, M + 5000, M + 5000},
        {"unaligned output", 0, 512 + 7, M, M},
        {"nothing left to read", inputSize, 0, 4096, 0},
    };
    for (const bool onRamfs : {false, true}) {
        TempDir dir(diskScratch());
        if (onRamfs) {
            // A file system with no direct transfers at all.
            if (::geteuid() != 0 || ::mount("none", dir.path().c_str(), "ramfs", 0, nullptr) != 0)
                continue;
        }
        // Where the pages are the file (tmpfs), a direct write leaves them cached too.
        struct statfs volume {};
        const bool pagesAreTheFile = onRamfs || (::statfs(dir.path().c_str(), &volume) == 0 &&
                                                 volume.f_type == TMPFS_MAGIC);
        const std::string bytes = patternBytes(inputSize);
        writeFile(dir / "in", bytes);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (onRamfs ? " on ramfs" : ""));
            PosixFileSystem fileSystem;
            auto in = fileSystem.open(dir / "in", OpenMode::read);
            auto out = fileSystem.open(dir / "out", OpenMode::createTruncate);
            ASSERT_TRUE(in && out);
            const int inFlags = ::fcntl(in->fd(), F_GETFL);
            const int outFlags = ::fcntl(out->fd(), F_GETFL);
            TransferBuffer buffer;
            auto moved = fileSystem.copyRange(*in, c.inOffset, *out, c.outOffset, c.length,
                                              CopyPath::throughBuffer, buffer, nullptr);
            ASSERT_TRUE(moved) << moved.error().description();
            EXPECT_EQ(*moved, c.moved);
            EXPECT_EQ(::fcntl(in->fd(), F_GETFL), inFlags);
            EXPECT_EQ(::fcntl(out->fd(), F_GETFL), outFlags);
            ASSERT_TRUE(fileSystem.close(*out));
            if (!pagesAreTheFile && isDirectAligned(c.outOffset)) {
                EXPECT_LE(cachedPages(dir / "out"), 1u) << "only the unaligned end is cached";
            }
            const std::string written = readFile(dir / "out");
            ASSERT_EQ(written.size(), c.outOffset + c.moved);
            EXPECT_TRUE(written.substr(c.outOffset) == bytes.substr(c.inOffset, c.moved));
        }
        if (onRamfs)
            ::umount2(dir.path().c_str(), MNT_DETACH);
    }
}

// While half of a copier's buffer is lent to a read-back on another thread, its copies
// move transfers of a quarter of the buffer, exact, and never touch the lent half; once it
// is given back they move halves again. A buffer lends one half at a time.
TEST(FileSystem, CopiesWithHalfTheBufferLentUseOnlyTheOtherHalf)
{
    constexpr uint64_t Q = kTransferBufferSize / 4;
    TempDir dir(diskScratch());
    const std::string bytes = patternBytes(5 * Q + 1000, 3);
    writeFile(dir / "in", bytes);
    PosixFileSystem fileSystem;
    TransferBuffer buffer;
    for (const bool lending : {true, false}) {
        SCOPED_TRACE(lending ? "half lent" : "given back");
        std::optional<LentTransferHalf> lent;
        if (lending) {
            lent.emplace(buffer);
            ASSERT_EQ(lent->bytes().size(), 2 * Q);
            std::memset(lent->bytes().data(), 0x5a, lent->bytes().size());
            EXPECT_TRUE(LentTransferHalf(buffer).bytes().empty());
        }
        EXPECT_EQ(buffer.bytes().size(), lending ? 2 * Q : 4 * Q);
        auto in = fileSystem.open(dir / "in", OpenMode::read);
        auto out = fileSystem.open(dir / "out", OpenMode::createTruncate);
        ASSERT_TRUE(in && out);
        WrittenDigests digests;
        auto moved = fileSystem.copyRange(*in, 0, *out, 0, bytes.size(), CopyPath::throughBuffer,
                                          buffer, &digests);
        ASSERT_TRUE(moved && *moved == bytes.size());
        ASSERT_TRUE(fileSystem.close(*out) && fileSystem.close(*in));
        EXPECT_TRUE(readFile(dir / "out") == bytes);
        EXPECT_EQ(digests.covering(0, Q).size(), lending ? 1u : 0u);
        EXPECT_EQ(digests.covering(0, 2 * Q).size(), lending ? 2u : 1u);
        if (lending) {
            const std::span<char> half = lent->bytes();
            EXPECT_TRUE(std::all_of(half.begin(), half.end(), [](char c) { return c == 0x5a; }));
        }
    }
}

// A write that fails partway (here at a file-size limit) counts nothing from its transfer
// on: the copy fails with the write's reason, only whole transfers before it have
// digests, and what reached the file is exact. The next copy starts afresh.
TEST(FileSystem, AWriteFailingPartwayCountsNothingFromItsTransferOn)
{
    constexpr uint64_t H = kTransferBufferSize / 2;
    constexpr uint64_t M = 1 << 20;
    struct Case {
        const char* what;
        uint64_t limit;
        // Transfers of H written whole before the one that fails.
        uint64_t wholeTransfers;
    };
    const Case cases[] = {
        {"early in the first transfer", 100 * 1024, 0},
        {"a block before a transfer's end", H - 4096, 0},
        {"inside a later transfer", H + 3 * M + 8192, 1},
        {"in the unaligned end", 2 * H + 100, 2},
    };
    TempDir dir(diskScratch());
    const std::string bytes = patternBytes(2 * H + 5000, 4);
    writeFile(dir / "in", bytes);
    PosixFileSystem fileSystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = fileSystem.open(dir / "in", OpenMode::read);
        auto out = fileSystem.open(dir / "out", OpenMode::createTruncate);
        ASSERT_TRUE(in && out);
        WrittenDigests digests;
        TransferBuffer buffer;
        {
            FileSizeLimit limit(c.limit);
            auto moved = fileSystem.copyRange(*in, 0, *out, 0, bytes.size(),
                                              CopyPath::throughBuffer, buffer, &digests);
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().code(), EFBIG);
            EXPECT_EQ(moved.error().side(), CopySide::target);
            EXPECT_EQ(moved.error().path(), dir / "out");
        }
        for (uint64_t t = 0; t < 3; ++t) {
            const uint64_t length = std::min(H, bytes.size() - t * H);
            EXPECT_EQ(digests.covering(t * H, length).empty(), t >= c.wholeTransfers)
                << "transfer " << t;
        }
        const std::string written = readFile(dir / "out");
        EXPECT_LE(written.size(), c.limit);
        EXPECT_TRUE(written == bytes.substr(0, written.size()));

        auto again = fileSystem.copyRange(*in, 0, *out, 0, bytes.size(), CopyPath::throughBuffer,
                                          buffer, nullptr);
        ASSERT_TRUE(again && *again == bytes.size());
        ASSERT_TRUE(fileSystem.close(*out) && fileSystem.close(*in));
        EXPECT_TRUE(readFile(dir / "out") == bytes);
    }
}

// While one transfer is written the next one of the same file is read; those bytes serve
// only the transfer that asks for exactly them, of that file as it still stands.
TEST(FileSystem, BytesReadAheadServeOnlyTheSameFileAsItStands)
{
    constexpr uint64_t H = kTransferBufferSize / 2;
    TempDir dir(diskScratch());
    const std::string original = patternBytes(3 * H, 1);
    const std::string other = patternBytes(3 * H, 2);
    struct Case {
        const char* what;
        // Runs between the transfer that reads ahead and the one that could use it.
        std::function<void(File& in, TransferBuffer& buffer)> between;
        const std::string& expected;
    };
    PosixFileSystem fileSystem;
    const Case cases[] = {
        {"the next transfer", [](File&, TransferBuffer&) {}, original},
        {"the file written meanwhile",
         [&](File&, TransferBuffer&) {
             waitPastChangeTime(dir / "in");
             const int fd = ::open((dir / "in").c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, other.data() + H, H, static_cast<off_t>(H)),
                       static_cast<ssize_t>(H));
             ::close(fd);
         },
         other},
        {"the buffer taken by a read-back",
         [](File&, TransferBuffer& buffer) {
             const std::span<char> bytes = buffer.bytes();
             std::fill(bytes.begin(), bytes.end(), 'x');
         },
         original},
        {"another file under the same descriptor",
         [&](File& in, TransferBuffer&) {
             const int fd = in.fd();
             ASSERT_TRUE(fileSystem.close(in));
             writeFile(dir / "other", other);
             auto reopened = fileSystem.open(dir / "other", OpenMode::read);
             ASSERT_TRUE(reopened);
             ASSERT_EQ(reopened->fd(), fd);
             in = std::move(*reopened);
         },
         other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "in", original);
        auto in = fileSystem.open(dir / "in", OpenMode::read);
        auto out = fileSystem.open(dir / "out", OpenMode::createTruncate);
        ASSERT_TRUE(in && out);
        TransferBuffer buffer;
        auto first = fileSystem.copyRange(*in, 0, *out, 0, H, CopyPath::throughBuffer, buffer,
                                          nullptr);
        ASSERT_TRUE(first && *first == H);
        c.between(*in, buffer);
        auto second = fileSystem.copyRange(*in, H, *out, H, H, CopyPath::throughBuffer, buffer,
                                           nullptr);
        ASSERT_TRUE(second && *second == H);
        ASSERT_TRUE(fileSystem.close(*out) && fileSystem.close(*in));
        const std::string written = readFile(dir / "out");
        EXPECT_TRUE(written.substr(0, H) == original.substr(0, H));
        EXPECT_TRUE(written.substr(H) == c.expected.substr(H, H));
    }
}

}  // namespace
}  // namespace quorvel
