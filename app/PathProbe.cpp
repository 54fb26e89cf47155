/*
 * Classifies a path by asking the file system what stands there and, for a folder, having the
 * engine read it. Some checks resolve links first, while `splitFolderAt` and the restore check
 * take the path as given. Nothing found is kept, so each call asks again and its answer holds only
 * for that moment.
 */
#include "PathProbe.h"

#include "engine/OutputLayout.h"
#include "engine/UserMessages.h"

namespace quorvel {

std::optional<ItemKind> kindThroughLinks(FileSystem& fileSystem, const std::string& path)
{
    const Result<std::string> resolved = fileSystem.resolvedPath(path);
    if (!resolved)
        return std::nullopt;
    const Result<FileInfo> info = fileSystem.infoAt(*resolved);
    return info ? std::optional(info->kind) : std::nullopt;
}

PathProbe::PathProbe(FileSystem& fileSystem, uint64_t splitSize)
    : fileSystem_(fileSystem), splitSize_(splitSize)
{
}

Result<SplitFolder> PathProbe::folderAt(const std::string& path) const
{
    return readSplitFolder(fileSystem_, path, splitSize_);
}

std::optional<SplitFolder> PathProbe::splitFolderAt(const std::string& path) const
{
    // The kind is checked before the folder is read, so a plain file or a missing path never
    // reaches the engine's reader.
    if (const Result<FileInfo> attributes = fileSystem_.infoAt(path);
        !attributes || attributes->kind != ItemKind::directory)
        return std::nullopt;
    Result<SplitFolder> folder = folderAt(path);
    // A folder can be read without error and still be no split folder, so both are tested.
    if (!folder || !folder->isSplitFolder())
        return std::nullopt;
    return std::move(*folder);
}

std::string PathProbe::folderRefusal(const std::string& path) const
{
    // An empty joined path marks a name that is not a split folder's. An empty answer thus means
    // either that or a real split folder.
    if (joinedFilePath(path).empty())
        return {};
    const Result<SplitFolder> folder = folderAt(path);
    if (!folder)
        return folder.error().localizedDescription();
    return folder->isSplitFolder() ? std::string() : folder->description();
}

// The drop target admits one regular file with an accepted extension or one split folder,
// so a regular file it refused has the wrong extension, and a folder is no split folder.
// Links are followed, as the drop target follows them.
std::string PathProbe::notTaken(const std::string& path) const
{
    const Result<std::string> resolved = fileSystem_.resolvedPath(path);
    // A failed resolution is carried on as the error of the info, so the one branch below words
    // both failures.
    const Result<FileInfo> info = resolved ? fileSystem_.infoAt(*resolved)
                                           : Result<FileInfo>(resolved.error());
    if (!info) {
        return messages::notOpened(path, messages::NotTaken::unreadable,
                                   systemReason(info.error().code()));
    }
    if (info->kind == ItemKind::directory) {
        // The path goes on as given, not resolved, so a link is judged by its own name.
        if (const std::string notSplit = folderRefusal(path); !notSplit.empty())
            return messages::notOpened(path, messages::NotTaken::notASplitFolder, notSplit);
        return messages::notOpened(path, messages::NotTaken::plainFolder);
    }
    if (info->kind != ItemKind::regularFile)
        return messages::notOpened(path, messages::NotTaken::notRegular);
    return messages::notOpened(path, messages::NotTaken::notNsp);
}

bool PathProbe::isFolder(const std::string& path) const
{
    // An empty optional equals no kind, so a path that leads nowhere is no folder.
    return kindThroughLinks(fileSystem_, path) == ItemKind::directory;
}

std::string PathProbe::resolvedOrAsGiven(const std::string& path) const
{
    const Result<std::string> resolved = fileSystem_.resolvedPath(path);
    return resolved ? *resolved : path;
}

std::string PathProbe::nameInTheWayOfRestore(const SplitFolder& folder) const
{
    if (folder.state == SplitFolderState::complete)
        return {};
    const std::string joined = joinedFilePath(folder.path);
    // An item of any kind counts as in the way, a folder too.
    return !joined.empty() && fileSystem_.infoAt(joined) ? joined : std::string();
}

}  // namespace quorvel
