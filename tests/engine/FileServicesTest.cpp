#include "engine/FileServices.h"

#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/RecordingHost.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

std::shared_ptr<RecordingHost> makeHost(FileSystem* fileSystem = nullptr)
{
    return std::make_shared<RecordingHost>(4096, 1024, fileSystem);
}

TEST(SizeOfFile, MeasuresAFileAndPrintsNothing)
{
    TempDir dir;
    writeFile(dir / "a.nsp", std::string(12345, 'x'));
    StdoutCapture out;
    EXPECT_EQ(sizeOfFile(*makeHost(), dir / "a.nsp"), 12345u);
    EXPECT_TRUE(out.lines().empty());
}

TEST(SizeOfFile, MissingItemPrintsOneErrorLineAndGivesZero)
{
    TempDir dir;
    StdoutCapture out;
    EXPECT_EQ(sizeOfFile(*makeHost(), dir / "missing.nsp"), 0u);
    const auto lines = out.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("ENOENT"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(dir / "missing.nsp"), std::string::npos) << lines[0];
}

TEST(PrepareOutputFolder, FreshFolderPrintsTheRemovalLineAndIsMade)
{
    TempDir dir;
    auto host = makeHost();
    StdoutCapture out;
    EXPECT_EQ(prepareOutputFolder(dir / "Title.nsp", host), dir / "Title_split.nsp");
    host->runPosted();
    const auto lines = out.lines();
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
    auto host = makeHost();
    EXPECT_EQ(prepareOutputFolder(dir / "Title.nsp", host), folder);
    EXPECT_TRUE(listFolder(folder).empty());

    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    writeFile(folder, "a plain file in the way");
    EXPECT_EQ(prepareOutputFolder(dir / "Title.nsp", host), folder);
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

    EXPECT_EQ(prepareOutputFolder(dir / "Title.nsp", makeHost()), folder);
    EXPECT_TRUE(listFolder(folder).empty());
    EXPECT_EQ(readFile(dir / "keep/precious"), "precious");
    EXPECT_EQ(readFile(dir / "alone"), "alone");
}

TEST(PrepareOutputFolder, AFolderThatCannotBeMadePostsShowErrorAndGivesEmptyText)
{
    TempDir dir;
    writeFile(dir / "not-a-folder", "file");
    auto host = makeHost();
    StdoutCapture out;
    EXPECT_EQ(prepareOutputFolder(dir / "not-a-folder/Title.nsp", host), "");
    EXPECT_TRUE(host->posted.empty()) << "posted, not called";
    host->runPosted();
    ASSERT_EQ(host->posted.size(), 1u);
    EXPECT_EQ(host->posted[0].rfind("showError: ", 0), 0u);
    EXPECT_EQ(host->errors[0].code(), ENOTDIR);
    EXPECT_FALSE(exists(dir / "not-a-folder/Title_split.nsp"));
}

TEST(PrepareOutputFolder, AnOldFolderThatCannotBeRemovedStopsWithShowError)
{
    TempDir dir;
    const std::string folder = dir / "Title_split.nsp";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeFile(folder + "/00", "old part");
    FaultyFileSystem fileSystem;
    fileSystem.failCall("removeItem", 0, EBUSY);
    auto host = makeHost(&fileSystem);
    EXPECT_EQ(prepareOutputFolder(dir / "Title.nsp", host), "");
    host->runPosted();
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].code(), EBUSY);
    EXPECT_NE(host->statusText.find("old output folder could not be removed"), std::string::npos)
        << host->statusText;
    EXPECT_EQ(readFile(folder + "/00"), "old part");
}

TEST(FreeDiskSpace, MeasuresTheVolumeThatHoldsTheFile)
{
    // /dev/shm is a volume of its own, apart from the one that holds the temporary folder.
    struct stat shm {}, tmp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/tmp", &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a volume apart from /tmp";
    TempDir onShm("/dev/shm");
    TempDir onTmp;
    auto host = makeHost();
    StdoutCapture out;
    auto shmFree = freeDiskSpace(*host, onShm / "Title.nsp");
    auto tmpFree = freeDiskSpace(*host, onTmp / "Title.nsp");
    ASSERT_TRUE(shmFree.ok());
    ASSERT_TRUE(tmpFree.ok());
    EXPECT_EQ(*shmFree, freeBytesAt(onShm.path()));
    EXPECT_NEAR(static_cast<double>(*tmpFree), static_cast<double>(freeBytesAt(onTmp.path())), 64e6);
    EXPECT_TRUE(out.lines().empty());
}

TEST(FreeDiskSpace, AnEmptyPathMeasuresTheDocumentsFolderAndFailuresPrintNothing)
{
    // Set before the first use in this process, which reads the environment once.
    TempDir home;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    auto host = makeHost();
    StdoutCapture out;
    EXPECT_EQ(documentsDirectory(), home.path());
    auto figure = freeDiskSpace(*host, "");
    EXPECT_TRUE(figure.ok());
    EXPECT_FALSE(freeDiskSpace(*host, home / "gone/Title.nsp").ok());
    EXPECT_TRUE(out.lines().empty());
    ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace quorvel
