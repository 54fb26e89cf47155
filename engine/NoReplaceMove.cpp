#include "NoReplaceMove.h"

#include "OutputLayout.h"
#include "platform/Ignore.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace quorvel {
namespace {

// An entry the move names within a folder it holds open, and the path errors name it by.
struct Entry {
    const File& folder;
    std::string name;
    std::string path;
};

struct Placeholder {
    FileInfo info;
    bool folder = false;
};

// FUSE daemons without the flag answer EINVAL, old kernels ENOSYS.
bool lacksNoReplaceRename(int code)
{
    return code == EINVAL || code == ENOSYS;
}

// fusefat refuses to rename a folder over another one, even an empty one.
bool refusesFolderOverFolder(int code)
{
    return code == EPERM || code == EINVAL || code == ENOTSUP || code == EOPNOTSUPP;
}

Result<Placeholder> reserve(FileSystem& fileSystem, const Entry& to, bool folder)
{
    if (folder) {
        QUORVEL_TRY(fileSystem.mkdirExclusiveAt(to.folder, to.name));
    } else {
        auto created = fileSystem.createFileIn(to.folder, to.name);
        if (!created)
            return created.error();
        // Closed before the rename: a FUSE daemon keeps a file replaced while open as a
        // hidden entry.
        QUORVEL_TRY(fileSystem.close(*created));
    }
    auto info = fileSystem.infoIn(to.folder, to.name);
    if (!info)
        return Error::fromErrno("lstat", to.path, info.error().code());
    return Placeholder{*info, folder};
}

// The placeholder made, and empty: replacing it loses nothing. A folder's emptiness is
// left to the rename, which never replaces a folder that holds anything.
bool isStillThePlaceholder(FileSystem& fileSystem, const Entry& to, const Placeholder& placeholder)
{
    auto now = fileSystem.infoIn(to.folder, to.name);
    if (!now || !now->isSameFileAs(placeholder.info))
        return false;
    return placeholder.folder ? now->kind == ItemKind::directory
                              : now->kind == ItemKind::regularFile && now->size == 0;
}

// Gives the name back after a failed rename, unless something else stands there now.
void takeBack(FileSystem& fileSystem, const Entry& to, const Placeholder& placeholder)
{
    if (!isStillThePlaceholder(fileSystem, to, placeholder))
        return;
    ignoreBecause("what is left is an empty folder or file: nothing is lost",
                  fileSystem.removeIn(to.folder, to.name,
                                      placeholder.folder ? ItemKind::directory
                                                         : ItemKind::regularFile));
}

// Where the file system has no no-replace rename, and perhaps no hard links either.
Status renameOntoReservedName(FileSystem& fileSystem, const Entry& from, const Entry& to)
{
    auto item = fileSystem.infoIn(from.folder, from.name);
    if (!item)
        return Error::fromErrno("rename", from.path, item.error().code());
    auto placeholder = reserve(fileSystem, to, item->kind == ItemKind::directory);
    if (!placeholder)
        return placeholder.error();
    if (!isStillThePlaceholder(fileSystem, to, *placeholder))
        return Error::fromErrno("rename", to.path, EEXIST);
    auto renamed = fileSystem.renameReplacingAt(from.folder, from.name, to.folder, to.name);
    if (renamed)
        return {};
    // A folder renamed to a free name can replace nothing but an empty folder, and such a
    // daemon does not even do that.
    if (placeholder->folder && refusesFolderOverFolder(renamed.error().code()) &&
        fileSystem.removeIn(to.folder, to.name, ItemKind::directory))
        return fileSystem.renameReplacingAt(from.folder, from.name, to.folder, to.name);
    takeBack(fileSystem, to, *placeholder);
    return renamed;
}

// The names of the folder's files, the last name first; a folder within is refused.
Result<std::vector<std::string>> filesToMove(FileSystem& fileSystem, const File& folder,
                                             const std::string& path)
{
    auto entries = fileSystem.listFolder(folder);
    if (!entries)
        return entries.error();
    std::vector<std::string> names;
    for (const FolderEntry& entry : *entries) {
        if (entry.info.kind != ItemKind::regularFile)
            return Error::fromErrno("rename", path + "/" + entry.name, ENOTSUP);
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

// Makes `to` and holds it; takes it back, empty, when it cannot be held.
Result<File> makeFolder(FileSystem& fileSystem, const Entry& to)
{
    QUORVEL_TRY(fileSystem.mkdirExclusiveAt(to.folder, to.name));
    auto made = fileSystem.openIn(to.folder, to.name, OpenMode::folder);
    if (!made)
        ignoreBecause("what is left is an empty folder: nothing is lost",
                      fileSystem.removeIn(to.folder, to.name, ItemKind::directory));
    return made;
}

// Where the driver would empty a folder it renames: the folder goes file by file.
Status moveFolderByItsFiles(FileSystem& fileSystem, const Entry& from, const Entry& to)
{
    auto source = fileSystem.openIn(from.folder, from.name, OpenMode::folder);
    if (!source)
        return Error::fromErrno("opendir", from.path, source.error().code());
    auto names = filesToMove(fileSystem, *source, from.path);
    if (!names)
        return names.error();
    auto target = makeFolder(fileSystem, to);
    if (!target)
        return target.error();
    for (const std::string& name : *names)
        QUORVEL_TRY(renameOntoReservedName(fileSystem, {*source, name, from.path + "/" + name},
                                           {*target, name, to.path + "/" + name}));
    QUORVEL_TRY(fileSystem.close(*target));
    QUORVEL_TRY(fileSystem.close(*source));
    return fileSystem.removeIn(from.folder, from.name, ItemKind::directory);
}

// Whether `from` is a folder on a driver that empties a folder it renames.
bool losesFolderContents(FileSystem& fileSystem, const Entry& from)
{
    auto item = fileSystem.infoIn(from.folder, from.name);
    if (!item || item->kind != ItemKind::directory)
        return false;
    auto kind = fileSystem.volumeKind(from.path);
    return kind && !kind->keepsFolderContentsOnRename;
}

}  // namespace

Status moveItemNoReplace(FileSystem& fileSystem, const std::string& from, const std::string& to)
{
    // A folder that cannot be reached fails the move as the rename would have.
    auto fromFolder = fileSystem.open(parentFolder(from), OpenMode::folderOrLinkToOne);
    if (!fromFolder)
        return Error::fromErrno("rename", to, fromFolder.error().code());
    auto toFolder = fileSystem.open(parentFolder(to), OpenMode::folderOrLinkToOne);
    if (!toFolder)
        return Error::fromErrno("rename", to, toFolder.error().code());
    const Entry source{*fromFolder, itemName(from), from};
    const Entry target{*toFolder, itemName(to), to};
    if (losesFolderContents(fileSystem, source))
        return moveFolderByItsFiles(fileSystem, source, target);
    auto renamed = fileSystem.renameNoReplaceAt(source.folder, source.name, target.folder,
                                                target.name);
    if (renamed || !lacksNoReplaceRename(renamed.error().code()))
        return renamed;
    return renameOntoReservedName(fileSystem, source, target);
}

}  // namespace quorvel
