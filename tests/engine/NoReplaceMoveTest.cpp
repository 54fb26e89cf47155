/*
 * Runs moveItemNoReplace through a table of faults and compares the whole folder with what each
 * case expects. A case plants a small tree in a fresh temporary folder, sets up a FaultyFileSystem
 * first for the kind of volume and then for its own fault, and moves the planted item to "moved".
 * The returned Status is checked first, then the folder is read back into the same map form it was
 * planted from, so a lost byte, a replaced file or a leftover placeholder shows as a difference.
 */
#include "engine/NoReplaceMove.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Every file and folder below `root` by its path there, a folder's ending in "/", with the
// bytes of each file.
using Tree = std::map<std::string, std::string>;

// The iterator does not yield `root` itself, so an empty folder gives an empty map.
Tree treeOf(const std::string& root)
{
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Purely textual: with `root` cut off, `root`/moved/00 becomes "moved/00", which compares
        // equal whichever temporary folder the case ran in.
        const std::string path = entry.path().lexically_relative(root).string();
        if (entry.is_directory())
            tree[path + "/"] = "";
        else
            tree[path] = readFile(entry.path().string());
    }
    return tree;
}

// Relies on the map's order: "Title_split.nsp/" sorts before "Title_split.nsp/00", so a folder
// exists by the time its files are written.
void plant(const std::string& root, const Tree& tree)
{
    for (const auto& [path, bytes] : tree) {
        if (path.ends_with('/'))
            std::filesystem::create_directories(root + "/" + path);
        else
            writeFile(root + "/" + path, bytes);
    }
}

const Tree kFile = {{"Title.nsp", "mine"}};
// The two files hold different bytes, so a move that swapped or mixed them would not match
// kMovedFolder.
const Tree kFolder = {
    {"Title_split.nsp/", ""}, {"Title_split.nsp/00", "first"}, {"Title_split.nsp/01", "second"}};
const Tree kMovedFolder = {{"moved/", ""}, {"moved/00", "first"}, {"moved/01", "second"}};

Tree with(Tree tree, const Tree& more)
{
    // insert keeps the entry already there when both trees have the same path, so `more` can add
    // to `tree` but not change it.
    tree.insert(more.begin(), more.end());
    return tree;
}

// A file already at the destination, with bytes unlike "mine", so that replacing it would be
// noticed.
const Tree kTheirs = {{"moved", "theirs"}};

enum class Volume {
    withNoReplaceRename,
    // A FUSE daemon without the flag: every no-replace rename answers EINVAL.
    withoutNoReplaceRename,
    // fusefat, which empties a folder it renames.
    emptyingRenamedFolders,
};

}  // namespace

// Each step of the move fails in turn, on each route: the user's data is never removed or
// replaced, whatever stood at the new name stays, a placeholder is taken back, and the
// error names the step's path and the system's reason.
TEST(NoReplaceMove, EachStepThatFailsLeavesEveryByteAndSaysWhere)
{
    struct Case {
        const char* name;
        Volume volume;
        Tree before;
        std::function<void(FaultyFileSystem&, const std::string& dir)> fault;
        // An errno value, or 0 when the move must succeed; `errorPath` is then not looked at.
        int code;
        // The path the error names, below the test's folder.
        std::string errorPath;
        // The complete tree expected, not just the moved item, and checked after success and
        // failure alike.
        Tree after;
    };
    // `nth` counts calls from 1, and 0 fails every call of that operation. The values are captured
    // by copy because the returned function runs long after this call has ended.
    const auto fail = [](const char* operation, int nth, int code) {
        return [=](FaultyFileSystem& fs, const std::string&) { fs.failCall(operation, nth, code); };
    };
    const auto none = [](FaultyFileSystem&, const std::string&) {};
    // On the emptying volume a folder's files move last name first. With the second
    // "renameReplacingAt" failing, "01" is already in the new folder, "00" is still in the old
    // one, and the error names "moved/00"; the item is split, yet both files keep their bytes.
    const Case cases[] = {
        {"the rename fails", Volume::withNoReplaceRename, kFile, fail("renameNoReplaceAt", 1, EIO),
         EIO, "moved", kFile},
        {"the name is taken", Volume::withNoReplaceRename, with(kFile, kTheirs), none, EEXIST,
         "moved", with(kFile, kTheirs)},
        {"a file goes onto its reserved name",
         Volume::withoutNoReplaceRename,
         kFile,
         none,
         0,
         "",
         {{"moved", "mine"}}},
        {"a folder goes onto its reserved name", Volume::withoutNoReplaceRename, kFolder, none, 0,
         "", kMovedFolder},
        {"the file's placeholder cannot be made", Volume::withoutNoReplaceRename, kFile,
         fail("createFileIn", 1, EIO), EIO, "moved", kFile},
        {"the folder's placeholder cannot be made", Volume::withoutNoReplaceRename, kFolder,
         fail("mkdirExclusiveAt", 1, EIO), EIO, "moved", kFolder},
        {"the reserved name is taken", Volume::withoutNoReplaceRename, with(kFile, kTheirs), none,
         EEXIST, "moved", with(kFile, kTheirs)},
        {"the rename onto the placeholder fails", Volume::withoutNoReplaceRename, kFile,
         fail("renameReplacingAt", 1, EIO), EIO, "moved", kFile},
        {"the placeholder is written before the rename", Volume::withoutNoReplaceRename, kFile,
         [](FaultyFileSystem& fs, const std::string& dir) {
             // Plays another program that writes to the placeholder between its creation and the
             // rename. The path test leaves other files alone, and `dir` is copied because the
             // hook runs later, during the move.
             fs.beforeClose = [dir](const File& file) {
                 if (file.path() == dir + "/moved")
                     writeFile(file.path(), "theirs");
             };
         },
         EEXIST, "moved", with(kFile, kTheirs)},
        {"a driver that renames no folder over another", Volume::withoutNoReplaceRename, kFolder,
         fail("renameReplacingAt", 1, EPERM), 0, "", kMovedFolder},
        {"... nor onto the name once free", Volume::withoutNoReplaceRename, kFolder,
         fail("renameReplacingAt", 0, EPERM), EPERM, "moved", kFolder},
        {"a folder goes by its files", Volume::emptyingRenamedFolders, kFolder, none, 0, "",
         kMovedFolder},
        {"the new folder cannot be made", Volume::emptyingRenamedFolders, kFolder,
         fail("mkdirExclusiveAt", 1, EIO), EIO, "moved", kFolder},
        {"the new folder's name is taken", Volume::emptyingRenamedFolders, with(kFolder, kTheirs),
         none, EEXIST, "moved", with(kFolder, kTheirs)},
        {"the last file's placeholder cannot be made", Volume::emptyingRenamedFolders, kFolder,
         fail("createFileIn", 1, EIO), EIO, "moved/01", with(kFolder, {{"moved/", ""}})},
        {"the rename of the second file fails",
         Volume::emptyingRenamedFolders,
         kFolder,
         fail("renameReplacingAt", 2, EIO),
         EIO,
         "moved/00",
         {{"Title_split.nsp/", ""},
          {"Title_split.nsp/00", "first"},
          {"moved/", ""},
          {"moved/01", "second"}}},
        {"the emptied folder cannot be removed", Volume::emptyingRenamedFolders, kFolder,
         fail("removeIn", 1, EIO), EIO, "Title_split.nsp",
         with(kMovedFolder, {{"Title_split.nsp/", ""}})},
        {"a folder within is refused before anything moves", Volume::emptyingRenamedFolders,
         with(kFolder, {{"Title_split.nsp/sub/", ""}}), none, ENOTSUP, "Title_split.nsp/sub",
         with(kFolder, {{"Title_split.nsp/sub/", ""}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        plant(dir.path(), c.before);
        const std::string from = dir /
                                 (c.before.contains("Title.nsp") ? "Title.nsp" : "Title_split.nsp");
        FaultyFileSystem fileSystem;
        // The 0 makes every attempt fail, so a retry cannot slip through on the real file system.
        if (c.volume == Volume::withoutNoReplaceRename)
            fileSystem.failCall("renameNoReplaceAt", 0, EINVAL);
        if (c.volume == Volume::emptyingRenamedFolders)
            fileSystem.volumeKindFigure = classifyMount("fuse.fusefat");
        // Comes on top of the volume's own setup, so a case can refuse the no-replace rename and
        // also fail a later step.
        c.fault(fileSystem, dir.path());

        const Status moved = moveItemNoReplace(fileSystem, from, dir / "moved");
        if (c.code == 0) {
            EXPECT_TRUE(moved) << moved.error().description();
        } else {
            // ASSERT rather than EXPECT, since the lines below read an error that a successful
            // move would not have; it ends the whole test, so later cases do not run.
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error().code(), c.code) << moved.error().description();
            EXPECT_EQ(moved.error().path(), dir / c.errorPath);
        }
        EXPECT_EQ(treeOf(dir.path()), c.after);
    }
}
