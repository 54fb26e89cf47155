/*
 * Checks three services, measuring a file, preparing the folder a split writes into and reading a
 * volume's free space, against real files in temporary folders. Each test builds a state on disk,
 * calls the service with a recording host, then checks the result it returns, what the host
 * recorded and what is left on disk. Failures come back in two forms: an error with an errno code,
 * or a refusal whose error() is null and whose text reaches the host through post() and
 * runPosted(). Faulty file systems handed to the host stand in for media that fail partway.
 */
#include "engine/FileServices.h"
#include "engine/OutputFolder.h"
#include "engine/OutputLayout.h"

#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/RecordingHost.h"
#include "support/SplitFolderFiles.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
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
    // Gives the reference the services take. Where shared ownership is needed, as for post(), the
    // tests pass the member host itself.
    RecordingHost& operator*() { return *host; }
    RecordingHost* operator->() { return host.get(); }

    // Must stay declared before host: members are initialised in declaration order, and the
    // constructor hands queue to RecordingHost while host is being initialised.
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
    // rfind with position 0 can match only at the very start, so a result of 0 means the line
    // begins with "Error: ".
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
    // Queued work runs before the checks, so the empty posted list below cannot be due to a
    // message still waiting.
    host->runPosted();
    const auto lines = host->lines();
    ASSERT_EQ(lines.size(), 1u);
    // With nothing there to remove, the one line printed is the removal's failure. It does not
    // stop the job: the folder is made all the same.
    EXPECT_NE(lines[0].find("No such file or directory"), std::string::npos) << lines[0];
    EXPECT_TRUE(listFolder(dir / "Title_split.nsp").empty());
    EXPECT_TRUE(host->posted.empty());
}

// What a new split may replace: its old parts (a complete split, whatever file it holds),
// an empty folder, a plain file or a link, which is removed and never followed.
TEST(PrepareOutputFolder, ReplacesACompleteSplitAnEmptyFolderAPlainFileOrALink)
{
    TempDir dir;
    const std::string folder = dir / "Title_split.nsp";
    // The link case below points here. If removal followed the link, the file inside would be
    // lost, which the readFile after the loop would show.
    ASSERT_EQ(::mkdir((dir / "keep").c_str(), 0755), 0);
    writeFile(dir / "keep/precious", "precious");
    // Each entry puts one thing at the same path. An ASSERT inside a lambda leaves only that
    // lambda, so the test itself would go on after a failed arrangement.
    const std::function<void()> inTheWay[] = {
        [&] { makeOldSplit(folder, 4096); },
        [&] { ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0); },
        [&] { writeFile(folder, "a plain file in the way"); },
        [&] { ASSERT_EQ(::symlink((dir / "keep").c_str(), folder.c_str()), 0); },
    };
    ServiceHost host;
    for (const auto& arrange : inTheWay) {
        arrange();
        auto prepared = prepareOutputFolder(*host, folder, FolderUse::final);
        ASSERT_TRUE(prepared) << host->lines().back();
        EXPECT_EQ(prepared->path, folder);
        EXPECT_TRUE(listFolder(folder).empty());
        // Clears the path for the next arrangement and checks the result as well: rmdir fails on a
        // link, a plain file or a folder that holds anything.
        ASSERT_EQ(::rmdir(folder.c_str()), 0);
    }
    EXPECT_EQ(readFile(dir / "keep/precious"), "precious");
    host->runPosted();
    EXPECT_TRUE(host->posted.empty());
}

// The output folder is made as "Title_split.nsp.new" and renamed into place once held: an
// empty one left by a stop in between goes; one that holds anything is not the job's and
// stays, and the folder is not made.
TEST(PrepareOutputFolder, ALeftoverNewFolderGoesOnlyWhenItHoldsNothing)
{
    TempDir dir;
    const std::string folder = dir / "Title_split.nsp";
    ServiceHost host;
    ASSERT_EQ(::mkdir((folder + ".new").c_str(), 0755), 0);
    auto prepared = prepareOutputFolder(*host, folder, FolderUse::final);
    ASSERT_TRUE(prepared) << host->lines().back();
    // Lists the parent, so it shows both that the folder was made and that no ".new" is left
    // beside it.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"Title_split.nsp"});
    ASSERT_EQ(::rmdir(folder.c_str()), 0);

    ASSERT_EQ(::mkdir((folder + ".new").c_str(), 0755), 0);
    // One file inside is enough to turn the same call from success into ENOTEMPTY.
    writeFile(folder + ".new/mine", "mine");
    prepared = prepareOutputFolder(*host, folder, FolderUse::final);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().error()->code(), ENOTEMPTY);
    EXPECT_EQ(readFile(folder + ".new/mine"), "mine");
    EXPECT_FALSE(exists(folder));
}

// A folder the model cannot read as a complete split is never removed: an interrupted split
// or join in place may be the only copy of its file, and anything else is not a split. The
// refusal says what the folder holds and that it is finished or undone first, in no
// front end's commands, and nothing changes.
TEST(PrepareOutputFolder, NeverReplacesWhatMayBeTheOnlyCopyOfAFile)
{
    // The part counts in the expected texts follow from this size: a file of 2 * S + 5 = 8197
    // bytes takes parts of 4096, 4096 and 5, so 3 parts.
    constexpr uint64_t S = 4096;
    struct Case {
        // Not only a label: whether it starts with "a split" or "a join" decides the kind of
        // refusal expected below.
        const char* state;
        std::function<void(const std::string& folder, const std::string& file)> arrange;
        // Fragments that must each occur in the refusal. FILE stands for the path of the original
        // file, which is known only once the temporary folder exists.
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"a split in place right after the move",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
             // Part 00 still holds the whole file, 8197 bytes, so none of the 3 parts has been cut
             // off yet.
             writeFile(f + "/00", patternBytes(2 * S + 5));
         },
         {"holds a split in place stopped before the first of 3 parts, which may be the only "
          "copy of its file, so a new split does not replace it: finish that split, or put its "
          "file back. Nothing was changed."}},
        {"a split in place stopped after 1 of 3 parts, its file's name taken by a new file",
         [](const std::string& f, const std::string& file) {
             ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
             // Parts are cut from the end: 02 already holds the 5 bytes of the tail, while 00
             // still holds the 8192 bytes of the first two parts. That makes 1 of 3 done.
             writeFile(f + "/00", patternBytes(2 * S));
             writeFile(f + "/02", "tail!");
             writeFile(file, "a new file of the same name");
         },
         {"holds a split in place stopped after 1 of 3 parts",
          "put its file back once 'FILE', which has the name it goes back to, is moved away. "
          "Nothing was changed."}},
        {"a join in place within part 01",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
             // 00 is 9 bytes over a full part while 01 is still whole, as when a join has stopped
             // while appending 01 to 00. The folder reads as a split stopped after 2 of 3 parts.
             writeFile(f + "/00", patternBytes(S + 9));
             writeFile(f + "/01", patternBytes(S));
             writeFile(f + "/02", "tail");
         },
         {"holds a split in place stopped after 2 of 3 parts"}},
        {"a split in place whose move was not finished",
         [](const std::string& f, const std::string& file) {
             ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
             writeFile(file, patternBytes(S + 5));
             // A hard link gives the same file two names, the state between linking it into the
             // folder and removing the old name. Its 4101 bytes make 2 parts.
             ASSERT_EQ(::link(file.c_str(), (f + "/00").c_str()), 0);
         },
         {"holds a split in place stopped before the first of 2 parts; the move was not "
          "finished, which may be the only copy",
          "finish that split, or put its file back. Nothing was changed."}},
        {"a folder of the user's",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
             writeFile(f + "/notes.txt", "mine");
         },
         {"is in the way of the folder of parts, and a split replaces only a complete split: it "
          "is not a split folder ('notes.txt' is not a part). Move it away or remove it, then "
          "split again. Nothing was changed."}},
        {"parts beside a link out of the folder",
         [](const std::string& f, const std::string& file) {
             // The parts alone would be a complete split, which may be replaced; the added link is
             // what turns this into a refusal.
             makeOldSplit(f, S);
             writeFile(parentFolder(file) + "/precious", "precious");
             ASSERT_EQ(::symlink("../precious", (f + "/to-file").c_str()), 0);
         },
         {"it is not a split folder ('to-file' is not a part)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        TempDir dir;
        const std::string folder = dir / "Title_split.nsp";
        const std::string file = dir / "Title.nsp";
        c.arrange(folder, file);
        // Contents by name, compared with the same map after the call. Reading goes through the
        // link in the last case, so a change to its target would show too.
        std::map<std::string, std::string> before;
        for (const std::string& name : listFolder(folder))
            before[name] = readFile(folder + "/" + name);
        ServiceHost host;
        auto prepared = prepareOutputFolder(*host, folder, FolderUse::final);
        ASSERT_FALSE(prepared);
        // A null error marks a refusal, as opposed to a failed system call, which carries an errno
        // code.
        ASSERT_EQ(prepared.error().error(), nullptr) << "told as a refusal";
        prepared.error().post(host.host);
        host->runPosted();
        ASSERT_EQ(host->posted.size(), 1u);
        const std::string& refusal = host->statusText;
        EXPECT_EQ(refusal.rfind("'" + folder + "' ", 0), 0u) << refusal;
        // Taken by value, since FILE is replaced in it and the cases are const.
        for (std::string said : c.said) {
            if (const auto at = said.find("FILE"); at != std::string::npos)
                said.replace(at, 4, file);
            EXPECT_NE(refusal.find(said), std::string::npos) << refusal;
        }
        const bool stopped = std::string(c.state).starts_with("a split") ||
                             std::string(c.state).starts_with("a join");
        EXPECT_EQ(prepared.error().kind(), stopped ? JobEnd::stoppedJobInTheWay : JobEnd::refused);
        EXPECT_EQ(refusal.find("quorvel-split "), std::string::npos) << refusal;
        EXPECT_EQ(refusal.find("quorvel-join "), std::string::npos) << refusal;
        std::map<std::string, std::string> after;
        for (const std::string& name : listFolder(folder))
            after[name] = readFile(folder + "/" + name);
        EXPECT_EQ(after, before);
    }
}

TEST(PrepareOutputFolder, AFolderThatCannotBeMadeIsAWordedError)
{
    TempDir dir;
    writeFile(dir / "not-a-folder", "file");
    ServiceHost host;
    // The parent in this path is a plain file, so creating the folder fails with ENOTDIR.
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
    const std::string old = makeOldSplit(folder, 4096);
    FaultyFileSystem fileSystem;
    fileSystem.failCall("removeIn", 0, EBUSY);
    ServiceHost host(&fileSystem);
    auto prepared = prepareOutputFolder(*host, folder, FolderUse::final);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().error()->code(), EBUSY);
    EXPECT_NE(prepared.error().error()->localizedDescription().find(
                  "old output folder could not be removed"),
              std::string::npos);
    // makeOldSplit returned the bytes it spread over the parts, so joining 00 and 01 again shows
    // that the failed removal lost nothing.
    EXPECT_EQ(readFile(folder + "/00") + readFile(folder + "/01"), old);
}

// What stands in the way could not be looked at (a card's driver answering EIO once): it
// is neither read nor removed, as it may be an interrupted split.
struct FirstLookFails : FaultyFileSystem {
    // Fails only the first look and passes later ones on, so code that ignored the error and
    // looked again would find a readable folder and go on.
    Result<FileInfo> infoAt(const std::string& path) override
    {
        if (!failed) {
            failed = true;
            return Error::fromErrno("statx", path, EIO);
        }
        return FaultyFileSystem::infoAt(path);
    }
    bool failed = false;
};

TEST(PrepareOutputFolder, AnOldItemThatCannotBeLookedAtIsLeftAlone)
{
    TempDir dir;
    const std::string folder = dir / "Title_split.nsp";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string interrupted = patternBytes(2 * 4096 + 5);
    writeFile(folder + "/00", interrupted);
    FirstLookFails fileSystem;
    ServiceHost host(&fileSystem);
    auto prepared = prepareOutputFolder(*host, folder, FolderUse::final);
    ASSERT_FALSE(prepared);
    // Unlike the interrupted splits above, this is an error and not a refusal, because the state
    // of the folder was never learnt.
    ASSERT_NE(prepared.error().error(), nullptr);
    EXPECT_EQ(prepared.error().error()->code(), EIO);
    EXPECT_EQ(readFile(folder + "/00"), interrupted);
}

TEST(FreeDiskSpace, MeasuresTheVolumeThatHoldsTheFile)
{
    // /dev/shm is a volume of its own, apart from the disk.
    struct stat shm {
    }, tmp{};
    // On a single volume both figures would agree whichever path was measured, and the test would
    // prove nothing.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(diskScratch().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a volume apart from " << diskScratch();
    TempDir onShm("/dev/shm");
    TempDir onTmp(diskScratch());
    ServiceHost host;
    // Title.nsp is never created: the figure must come from the volume its folder is on.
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
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ServiceHost host;
    // With XDG_DOCUMENTS_DIR unset, the documents folder falls back to HOME, so the empty path
    // below is measured on the temporary folder's volume.
    EXPECT_EQ(documentsDirectory(), home.path());
    auto figure = freeDiskSpace(*host, "");
    EXPECT_TRUE(figure.ok());
    // The folder "gone" does not exist, so there is no volume to measure. The failure is only in
    // the result, whereas sizeOfFile prints a line for a missing item.
    EXPECT_FALSE(freeDiskSpace(*host, home / "gone/Title.nsp").ok());
    EXPECT_TRUE(host->lines().empty());
    ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace quorvel
