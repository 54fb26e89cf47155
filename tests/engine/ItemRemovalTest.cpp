/*
 * Checks the removal of an item with all below it, and the count of bytes such a removal would
 * free. Each removal runs beside a file and a folder that lie outside the item, reached from it by
 * links or a mount, and their contents are compared afterwards to show that the removal stopped at
 * the item's own edge. The count is held against the blocks the kernel reports for a file whose
 * only name lies inside the item.
 */
#include "engine/ItemRemoval.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {
namespace {

// What lies outside the item, which a link inside it leads to.
struct Outside {
    explicit Outside(const TempDir& dir) : file(dir / "outside file"), folder(dir / "outside")
    {
        writeFile(file, "keep me");
        ::mkdir(folder.c_str(), 0755);
        writeFile(folder + "/inside", "keep me too");
    }
    // Reads the contents and not just the names, so a file emptied or rewritten through a link is
    // noticed as well as one removed.
    bool intact() const
    {
        return readFile(file) == "keep me" && readFile(folder + "/inside") == "keep me too";
    }
    std::string file;
    std::string folder;
};

TEST(ItemRemoval, RemovesTheItemAndAllBelowButNeverWhatALinkLeadsTo)
{
    using Make = std::function<void(const std::string& at, const Outside& outside)>;
    const std::pair<const char*, Make> items[] = {
        {"a file", [](const std::string& at, const Outside&) { writeFile(at, "bytes"); }},
        {"a link to a file",
         [](const std::string& at, const Outside& o) { ::symlink(o.file.c_str(), at.c_str()); }},
        {"a link to a folder",
         [](const std::string& at, const Outside& o) { ::symlink(o.folder.c_str(), at.c_str()); }},
        {"a folder of files, folders and links",
         [](const std::string& at, const Outside& o) {
             ::mkdir(at.c_str(), 0755);
             writeFile(at + "/00", "part");
             ::mkdir((at + "/deeper").c_str(), 0755);
             ::mkdir((at + "/deeper/empty").c_str(), 0755);
             writeFile(at + "/deeper/01", "part");
             ::symlink(o.file.c_str(), (at + "/deeper/to a file").c_str());
             ::symlink(o.folder.c_str(), (at + "/to a folder").c_str());
         }},
    };
    for (const auto& [what, make] : items) {
        SCOPED_TRACE(what);
        TempDir dir;
        const Outside outside(dir);
        const std::string item = dir / "item";
        make(item, outside);
        ASSERT_TRUE(removeItem(posixFileSystem(), item));
        struct stat st {};
        // Asks about the name itself and not what it leads to: a link left behind, even one
        // leading nowhere, would count as still there.
        EXPECT_NE(::lstat(item.c_str(), &st), 0);
        EXPECT_TRUE(outside.intact());
    }
    TempDir dir;
    const Status nothing = removeItem(posixFileSystem(), dir / "nothing");
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().code(), ENOENT);
}

// A folder that is a mount point, or holds one however deep: nothing at all is removed,
// neither on the other mount nor beside it. Needs root.
TEST(ItemRemoval, NeverReachesIntoAnotherMount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    // An empty suffix mounts over the item itself; the other mounts two levels down, where a
    // removal that deletes as it walks would meet it only after it had begun.
    for (const char* mountAt : {"", "/deeper/mnt"}) {
        SCOPED_TRACE(*mountAt ? "a mount below" : "the folder itself a mount");
        TempDir dir;
        const Outside outside(dir);
        const std::string item = dir / "item";
        ::mkdir(item.c_str(), 0755);
        ::mkdir((item + "/deeper").c_str(), 0755);
        ::mkdir((item + "/deeper/mnt").c_str(), 0755);
        writeFile(item + "/deeper/00", "part");
        const std::string point = item + mountAt;
        // A bind mount shows the outside folder at this point, so a removal that crossed it would
        // delete "inside" from the real outside folder.
        if (::mount(outside.folder.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "bind mount refused here";
        const Status removed = removeItem(posixFileSystem(), item);
        // Not looked at when the item itself is covered, as the mount then hides the item's own
        // files from this path.
        const bool beside = *mountAt == 0 || readFile(item + "/deeper/00") == "part";
        ::umount2(point.c_str(), MNT_DETACH);
        // The first assertion that can leave the test stands after the unmounting, so a failure
        // does not leave the mount behind for the clean-up of the temporary folder to run into.
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error().code(), EXDEV);
        EXPECT_TRUE(outside.intact());
        EXPECT_TRUE(beside) << "nothing removed before it stopped";
    }
}

TEST(ItemRemoval, CountsOnlyTheBlocksThatNoOtherNameKeeps)
{
    TempDir dir;
    const std::string item = dir / "item";
    ::mkdir(item.c_str(), 0755);
    ::mkdir((item + "/deeper").c_str(), 0755);
    writeFile(item + "/deeper/00", patternBytes(100000));
    writeFile(item + "/01", patternBytes(50000));
    // A second name outside the item keeps the blocks of "01" in use, so removing the item frees
    // nothing for it.
    ASSERT_EQ(::link((item + "/01").c_str(), (dir / "another name").c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::stat((item + "/deeper/00").c_str(), &st), 0);
    // The kernel counts in units of 512 bytes, whatever the block size. With blocks of 4096 bytes,
    // for example, 100000 bytes take 25 blocks, so 200 units or 102400 bytes. The equality below
    // also shows that the folders' own blocks are left out.
    const auto own = static_cast<uint64_t>(st.st_blocks) * 512;

    auto freed = bytesFreedByRemoving(posixFileSystem(), item);
    ASSERT_TRUE(freed);
    EXPECT_EQ(*freed, own);
    auto ofFile = bytesFreedByRemoving(posixFileSystem(), item + "/deeper/00");
    ASSERT_TRUE(ofFile);
    EXPECT_EQ(*ofFile, own);
    auto ofNothing = bytesFreedByRemoving(posixFileSystem(), dir / "nothing");
    // Nothing there is a plain zero here, while removing the same path is an error.
    ASSERT_TRUE(ofNothing);
    EXPECT_EQ(*ofNothing, 0u);
}

}  // namespace
}  // namespace quorvel::test
