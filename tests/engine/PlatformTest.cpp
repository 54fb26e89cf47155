#include "platform/BackgroundQueue.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Progress.h"
#include "platform/RunLoopQueue.h"
#include "support/Files.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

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
    BackgroundQueue background;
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

    auto folder = fileSystem.openDirectory(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_EQ(fileSystem.createFileIn(*folder, "link").error().code(), EEXIST);
    EXPECT_EQ(fileSystem.open(dir / "link", OpenMode::writeExisting).error().code(), ELOOP);
    EXPECT_EQ(fileSystem.open(dir / "link", OpenMode::readWrite).error().code(), ELOOP);
    writeFile(dir / "other", "other");
    EXPECT_EQ(fileSystem.moveItemNoReplace(dir / "other", dir / "link").error().code(), EEXIST);
    EXPECT_EQ(readFile(dir / "target"), "keep me");
    EXPECT_EQ(readFile(dir / "other"), "other");
}

TEST(FileSystem, CopyRangeIsExactInTheKernelAndThroughTheFallback)
{
    TempDir dir;
    const std::string bytes = patternBytes(100000);
    writeFile(dir / "in", bytes);
    for (bool refused : {false, true}) {
        PosixFileSystem fileSystem(refused ? CopyStrategy::readWrite : CopyStrategy::inKernel);
        auto in = fileSystem.open(dir / "in", OpenMode::read);
        auto out = fileSystem.open(dir / "out", OpenMode::createTruncate);
        ASSERT_TRUE(in && out);
        auto first = fileSystem.copyRange(*in, 1000, *out, 0, 5000);
        auto rest = fileSystem.copyRange(*in, 6000, *out, 5000, 200000);
        ASSERT_TRUE(first && rest);
        EXPECT_EQ(*first, 5000u);
        EXPECT_EQ(*rest, 94000u) << "short only where the input ends";
        ASSERT_TRUE(fileSystem.close(*out));
        EXPECT_EQ(readFile(dir / "out"), bytes.substr(1000)) << (refused ? "fallback" : "kernel");
    }
}

}  // namespace
}  // namespace quorvel
