/*
 * Deletes a file, a link or a whole folder tree, and measures what such a deletion would give
 * back. A folder is walked twice through open handles: a first pass only looks for another device
 * or mount, and a second one deletes, so a mount found below ends the removal before the first
 * entry goes. The measuring walk compares devices alone, and skips what lies elsewhere instead of
 * failing.
 */
#include "ItemRemoval.h"

#include "OutputLayout.h"

#include <cerrno>

namespace quorvel {
namespace {

Result<File> openChildFolder(FileSystem& fileSystem, const File& folder, const FolderEntry& entry)
{
    return fileSystem.openIn(folder, entry.name, OpenMode::folder);
}

// Fails with EXDEV at the first folder below that lies on another device or mount.
Status checkOneMount(FileSystem& fileSystem, const File& folder, const FileInfo& top)
{
    auto entries = fileSystem.listFolder(folder);
    if (!entries)
        return entries.error();
    for (const FolderEntry& entry : *entries) {
        if (entry.info.kind != ItemKind::directory)
            continue;
        // The device alone is not enough: a bind mount of the same file system shows the same
        // device number, but another mount.
        if (entry.info.device != top.device || entry.info.mount != top.mount)
            return Error::fromErrno("remove", folder.path() + "/" + entry.name, EXDEV);
        auto child = openChildFolder(fileSystem, folder, entry);
        if (!child)
            return child.error();
        QUORVEL_TRY(checkOneMount(fileSystem, *child, top));
    }
    return {};
}

// Removes what is inside the open folder, never following a link.
Status removeContents(FileSystem& fileSystem, const File& folder)
{
    auto entries = fileSystem.listFolder(folder);
    if (!entries)
        return entries.error();
    for (const FolderEntry& entry : *entries) {
        if (entry.info.kind == ItemKind::directory) {
            auto child = openChildFolder(fileSystem, folder, entry);
            if (!child)
                return child.error();
            QUORVEL_TRY(removeContents(fileSystem, *child));
        }
        // A folder's contents go before the folder itself. The first failure ends the walk, and
        // what was removed before it stays removed.
        QUORVEL_TRY(fileSystem.removeIn(folder, entry.name, entry.info.kind));
    }
    return {};
}

// What a file gives back when its only name goes: its blocks.
uint64_t freedBy(const FileInfo& info)
{
    // With 8192 bytes allocated, a file with one link counts 8192 and a file with two counts 0, as
    // the other name keeps the blocks.
    return info.links == 1 ? info.allocated : 0;
}

Result<uint64_t> bytesFreedBelow(FileSystem& fileSystem, const File& folder, dev_t device)
{
    auto entries = fileSystem.listFolder(folder);
    if (!entries)
        return entries.error();
    uint64_t total = 0;
    for (const FolderEntry& entry : *entries) {
        // A removal never reaches into another mount.
        if (entry.info.device != device)
            continue;
        if (entry.info.kind != ItemKind::directory) {
            total += freedBy(entry.info);
            continue;
        }
        // Only what lies in the folder is added to the total, not the folder's own blocks.
        auto child = openChildFolder(fileSystem, folder, entry);
        if (!child)
            return child.error();
        auto below = bytesFreedBelow(fileSystem, *child, device);
        if (!below)
            return below.error();
        total += *below;
    }
    return total;
}

}  // namespace

Status removeItem(FileSystem& fileSystem, const std::string& path)
{
    auto info = fileSystem.infoAt(path);
    // The error is built anew so that it tells of a removal, with the errno kept for callers that
    // test it.
    if (!info)
        return Error::fromErrno("remove", path, info.error().code());
    // The parent may be reached through a link, the item itself may not. The parent stays open to
    // the end, as the last step removes the name from it.
    auto parent = fileSystem.open(parentFolder(path), OpenMode::folderOrLinkToOne);
    if (!parent)
        return parent.error();
    if (info->kind == ItemKind::directory) {
        auto folder = fileSystem.open(path, OpenMode::folder);
        if (!folder)
            return folder.error();
        auto top = fileSystem.infoOf(*folder);
        if (!top)
            return top.error();
        // A folder that is itself a mount point would be emptied before its removal failed.
        auto above = fileSystem.infoOf(*parent);
        if (!above)
            return above.error();
        if (above->mount != top->mount)
            return Error::fromErrno("remove", path, EXDEV);
        QUORVEL_TRY(checkOneMount(fileSystem, *folder, *top));
        QUORVEL_TRY(removeContents(fileSystem, *folder));
    }
    // A folder arrives here already emptied; a file or a link comes straight here, without the
    // mount checks.
    return fileSystem.removeIn(*parent, itemName(path), info->kind);
}

Result<uint64_t> bytesFreedByRemoving(FileSystem& fileSystem, const std::string& path)
{
    auto info = fileSystem.infoAt(path);
    if (!info)
        return info.error().code() == ENOENT ? Result<uint64_t>(0) : info.error();
    if (info->kind != ItemKind::directory)
        return freedBy(*info);
    auto folder = fileSystem.open(path, OpenMode::folder);
    if (!folder)
        return folder.error();
    return bytesFreedBelow(fileSystem, *folder, info->device);
}

Result<bool> itemExists(FileSystem& fileSystem, const std::string& path)
{
    auto attributes = fileSystem.infoAt(path);
    if (attributes)
        return true;
    // Any other failure, such as EACCES, leaves the question open and must not pass for a free
    // name.
    if (attributes.error().code() == ENOENT)
        return false;
    return attributes.error();
}

}  // namespace quorvel
