#include "engine/FileServices.h"
#include "engine/OutputFolder.h"

#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

// The services report through the host, so each test keeps one with its queue.
struct ServiceHost {
    explicit ServiceHost(FileSystem* fileSystem = nullptr)
        : host(std::make_shared<RecordingHost>(queue, 4096, 1024, fileSystem))
    {
    }
    RecordingHost& operator*() { return *host; }
    RecordingHost* operator->() { return host.get(); }

    RunLoopQueue queue;
    std::shared_ptr<RecordingHost> host;
};

TEST(SizeOfFile, MeasuresAFileAndPrintsNothing)
{
    TempDir dir;
    writeFile(dir / "a.nsp", std::string(12345, 'x'));
    ServiceHost host;
    EXPECT_EQ(sizeOfFile(*host, dir / "a.nsp"), 12345u);
    EXPECT_TRUE(host->lines().empty());
}

TEST(SizeOfFile, MissingItemPrintsOneErrorLineAndGivesZero)
{
    TempDir dir;
    ServiceHost host;
    EXPECT_EQ(sizeOfFile(*host, dir / "missing.nsp"), 0u);
    const auto lines = host->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("ENOENT"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(dir / "missing.nsp"), std::string::npos) << lines[0];
}

TEST(PrepareOutputFolder, FreshFolderPrintsTheRemovalLineAndIsMade)
{
    TempDir dir;
    ServiceHost host;
    EXPECT_EQ(prepareOutputFolder(*host, dir / "Title_split.nsp", FolderUse::final)->path,
              dir / "Title_split.nsp");
    host->runPosted();
    const auto lines = host->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("No such file or directory"), std::string::npos) << lines[0];
    EXPECT_TRUE(listFolder(dir / "Title_split.nsp").empty());
    EXPECT_TRUE(host->posted.empty());
}

TEST(PrepareOutputFolder, ReplacesAnOldFolderOrAPlainFile)
{
    TempDir dir;
    const std::string folder = dir / "Title_split.nsp";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeFile(folder + "/00", "old part");
    ASSERT_EQ(::mkdir((folder + "/nested").c_str(), 0755), 0);
    writeFile(folder + "/nested/deep", "deep");
    ServiceHost host;
    EXPECT_EQ(prepareOutputFolder(*host, folder, FolderUse::final)->path, folder);
    EXPECT_TRUE(listFolder(folder).empty());

    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    writeFile(folder, "a plain file in the way");
    EXPECT_EQ(prepareOutputFolder(*host, folder, FolderUse::final)->path, folder);
    EXPECT_TRUE(listFolder(folder).empty());
    host->runPosted();
    EXPECT_TRUE(host->posted.empty());
}

TEST(PrepareOutputFolder, NeverFollowsALinkOutOfTheOldFolder)
{
    TempDir dir;
    const std::string folder = dir / "Title_split.nsp";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "keep").c_str(), 0755), 0);
    writeFile(dir / "keep/precious", "precious");
    writeFile(dir / "alone", "alone");
    ASSERT_EQ(::symlink((dir / "keep").c_str(), (folder + "/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "alone").c_str(), (folder + "/to-file").c_str()), 0);

    ServiceHost host;
    EXPECT_EQ(prepareOutputFolder(*host, folder, FolderUse::final)->path, folder);
    EXPECT_TRUE(listFolder(folder).empty());
    EXPECT_EQ(readFile(dir / "keep/precious"), "precious");
    EXPECT_EQ(readFile(dir / "alone"), "alone");
}

TEST(PrepareOutputFolder, AFolderThatCannotBeMadeIsAWordedError)
{
    TempDir dir;
    writeFile(dir / "not-a-folder", "file");
    ServiceHost host;
    auto prepared = prepareOutputFolder(*host, dir / "not-a-folder/Title_split.nsp",
                                        FolderUse::final);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().error()->code(), ENOTDIR);
    EXPECT_EQ(prepared.error().error()->localizedDescription(),
              "The output folder could not be created: Not a directory.");
    EXPECT_FALSE(exists(dir / "not-a-folder/Title_split.nsp"));
}

TEST(PrepareOutputFolder, AnOldFolderThatCannotBeRemovedStops)
{
    TempDir dir;
    const std::string folder = dir / "Title_split.nsp";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeFile(folder + "/00", "old part");
    FaultyFileSystem fileSystem;
    fileSystem.failCall("removeItem", 0, EBUSY);
    ServiceHost host(&fileSystem);
    auto prepared = prepareOutputFolder(*host, folder, FolderUse::final);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().error()->code(), EBUSY);
    EXPECT_NE(prepared.error().error()->localizedDescription().find(
                  "old output folder could not be removed"),
              std::string::npos);
    EXPECT_EQ(readFile(folder + "/00"), "old part");
}

TEST(FreeDiskSpace, MeasuresTheVolumeThatHoldsTheFile)
{
    // /dev/shm is a volume of its own, apart from the disk.
    struct stat shm {
    }, tmp{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(diskScratch().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a volume apart from " << diskScratch();
    TempDir onShm("/dev/shm");
    TempDir onTmp(diskScratch());
    ServiceHost host;
    auto shmFree = freeDiskSpace(*host, onShm / "Title.nsp");
    auto tmpFree = freeDiskSpace(*host, onTmp / "Title.nsp");
    ASSERT_TRUE(shmFree.ok());
    ASSERT_TRUE(tmpFree.ok());
    // Other tests write on both volumes meanwhile.
    EXPECT_NEAR(static_cast<double>(*shmFree), static_cast<double>(freeBytesAt(onShm.path())),
                64e6);
    EXPECT_NEAR(static_cast<double>(*tmpFree), static_cast<double>(freeBytesAt(onTmp.path())),
                64e6);
    EXPECT_TRUE(host->lines().empty());
}

TEST(FreeDiskSpace, AnEmptyPathMeasuresTheDocumentsFolderAndFailuresPrintNothing)
{
    // Set before the first use in this process, which reads the environment once.
    TempDir home;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ServiceHost host;
    EXPECT_EQ(documentsDirectory(), home.path());
    auto figure = freeDiskSpace(*host, "");
    EXPECT_TRUE(figure.ok());
    EXPECT_FALSE(freeDiskSpace(*host, home / "gone/Title.nsp").ok());
    EXPECT_TRUE(host->lines().empty());
    ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace quorvel
