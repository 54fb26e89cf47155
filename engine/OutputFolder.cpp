#include "OutputFolder.h"

#include "ItemRemoval.h"
#include "NameLength.h"
#include "NoReplaceMove.h"
#include "OutputLayout.h"
#include "SplitFolder.h"
#include "UserMessages.h"
#include "platform/Ignore.h"

#include <cerrno>

namespace quorvel {
namespace {

// "Nothing there": the old folder is absent, or a parent is not a folder, in which case
// the creation that follows reports why.
bool isNothingThere(const Error& error)
{
    return error.code() == ENOENT || error.code() == ENOTDIR;
}

// File systems without locks (some network mounts) still split; only a holder refuses.
bool isHeldByAnother(const Error& error)
{
    return error.code() == EWOULDBLOCK;
}

JobStatus takeLock(FileSystem& fileSystem, const File& file)
{
    if (auto locked = fileSystem.lockExclusive(file); !locked && isHeldByAnother(locked.error()))
        return messages::heldByAnotherJob(locked.error());
    return {};
}

// What stands where a job makes its folder: the folder of parts, whose removal the account
// prints, or a copy's unfinished folder, which only ever holds copies of a file that the
// copy left as it was.
enum class OldItem { outputFolder, unfinishedFolder };

// A split replaces an old folder of parts only when the model reads it as a complete split
// (a new split of a file replaces its old parts), or it holds nothing: it is empty, or holds
// only the empty "00" a split in place reserved for a move it never made. An interrupted
// split or join in place may be the only copy of its file, and anything else is no split.
JobStatus checkReplaceable(JobContext& host, const std::string& path)
{
    FileSystem& fileSystem = host.fileSystem();
    auto folder = readSplitFolder(fileSystem, path, host.splitSize());
    if (!folder)
        return messages::oldFolderNotRemoved(folder.error());
    if (folder->state == SplitFolderState::complete || folder->empty ||
        !folder->reservedFor.empty())
        return {};
    if (folder->state == SplitFolderState::notASplitFolder)
        return JobFailure::status(
            messages::oldFolderNotASplitFolder(folder->path, folder->problem));
    std::string nameTaken;
    if (auto taken = itemExists(fileSystem, folder->filePath());
        !folder->moveUnfinished() && taken && *taken)
        nameTaken = folder->filePath();
    return JobFailure::status(messages::oldFolderInterrupted(folder->path, folder->description(),
                                                             nameTaken),
                              JobEnd::stoppedJobInTheWay);
}

// Removes an old item, unless another job holds it or it is a folder of parts that may
// not be replaced.
JobStatus removeOld(JobContext& host, const std::string& path, OldItem item)
{
    FileSystem& fileSystem = host.fileSystem();
    File held;
    auto info = fileSystem.infoAt(path);
    // What could not be looked at may be a folder that must not be replaced.
    if (!info && !isNothingThere(info.error()))
        return messages::oldFolderNotRemoved(info.error());
    if (info && info->kind == ItemKind::directory) {
        auto opened = fileSystem.open(path, OpenMode::folder);
        if (opened) {
            held = std::move(*opened);
            QUORVEL_TRY(takeLock(fileSystem, held));
        }
        // Read under the lock: no other job changes it between the reading and the removal.
        if (item == OldItem::outputFolder)
            QUORVEL_TRY(checkReplaceable(host, path));
    }
    if (auto removed = removeItem(fileSystem, path); !removed) {
        if (item == OldItem::outputFolder)
            host.printLine(removed.error().description());
        // Parts left from an older split would lie beside the new ones and the folder would
        // no longer join back into the file, so a folder that stays is a failure.
        if (!isNothingThere(removed.error()))
            return messages::oldFolderNotRemoved(removed.error());
    }
    return {};
}

// A new folder left by a split in place stopped before it gave the folder its name: it only
// ever holds nothing, so only an empty one goes, and only when no other job is making it.
JobStatus removeLeftoverNewFolder(JobContext& host, const std::string& path)
{
    FileSystem& fileSystem = host.fileSystem();
    auto opened = fileSystem.open(path, OpenMode::folder);
    // Anything else at the name makes the folder's creation fail, saying so.
    if (!opened)
        return {};
    QUORVEL_TRY(takeLock(fileSystem, *opened));
    if (auto removed = fileSystem.removeEmptyFolder(path); !removed)
        return messages::outputFolderNotCreated(removed.error());
    return {};
}

}  // namespace

std::string unfinishedFolderPath(const std::string& outputFolder, const VolumeKind& kind)
{
    const size_t slash = outputFolder.find_last_of('/') + 1;
    return outputFolder.substr(0, slash) +
           withSuffixThatFits(kind, std::string_view(outputFolder).substr(slash),
                              kUnfinishedSuffix);
}

VolumeKind kindAround(FileSystem& fileSystem, const std::string& outputFolder)
{
    auto kind = fileSystem.volumeKind(parentFolder(outputFolder));
    return kind ? *kind : VolumeKind();
}

FreedFirst freedByPreparing(JobContext& host, const std::string& outputFolder,
                            const VolumeKind& kind)
{
    FileSystem& fileSystem = host.fileSystem();
    FreedFirst freed;
    if (auto info = fileSystem.infoAt(outputFolder)) {
        const bool replaced = info->kind != ItemKind::directory || [&] {
            auto folder = readSplitFolder(fileSystem, outputFolder, host.splitSize());
            return folder && (folder->state == SplitFolderState::complete || folder->empty);
        }();
        auto bytes = bytesFreedByRemoving(fileSystem, outputFolder);
        if (replaced && bytes)
            (info->kind == ItemKind::directory ? freed.oldParts : freed.fileInTheWay) = *bytes;
    }
    if (auto bytes = bytesFreedByRemoving(fileSystem, unfinishedFolderPath(outputFolder, kind)))
        freed.oldParts += *bytes;
    return freed;
}

JobResult<HeldFolder> prepareOutputFolder(JobContext& host, const std::string& outputFolder,
                                          FolderUse use)
{
    FileSystem& fileSystem = host.fileSystem();
    // Told before anything is removed, rather than as the failure of the removal.
    // A split in place makes its folder under a name of its own first, which must fit too;
    // a copy's unfinished folder is cut to fit.
    const VolumeKind kind = kindAround(fileSystem, outputFolder);
    const std::string longest = use == FolderUse::final ? newFolderPath(outputFolder)
                                                        : outputFolder;
    const std::string name = longest.substr(longest.find_last_of('/') + 1);
    if (const size_t length = nameLengthOn(kind, name); length > kLongestName)
        return JobFailure::status(
            messages::folderNameTooLong(name, length, nameLengthUnit(kind), kLongestName));
    QUORVEL_TRY(removeOld(host, outputFolder, OldItem::outputFolder));
    HeldFolder held;
    held.path = outputFolder;
    if (use == FolderUse::unfinished) {
        held.path = unfinishedFolderPath(outputFolder, kind);
        QUORVEL_TRY(removeOld(host, held.path, OldItem::unfinishedFolder));
    }

    // The output folder itself is made under a name of its own, locked, and only then given
    // its name: from its first instant there it is the job's, and no other job reads it
    // empty, as a join in place would read the end of its own work.
    const std::string made = use == FolderUse::final ? newFolderPath(held.path) : held.path;
    if (use == FolderUse::final)
        QUORVEL_TRY(removeLeftoverNewFolder(host, made));
    if (auto created = fileSystem.makeDirectory(made); !created)
        return messages::outputFolderNotCreated(created.error());
    auto opened = fileSystem.open(made, OpenMode::folder);
    if (!opened)
        return messages::outputFolderNotCreated(opened.error());
    held.folder = std::move(*opened);
    QUORVEL_TRY(takeLock(fileSystem, held.folder));
    if (use == FolderUse::final) {
        if (auto named = moveItemNoReplace(fileSystem, made, held.path); !named) {
            ignoreBecause("what is left is an empty folder: nothing is lost",
                          fileSystem.removeEmptyFolder(made));
            return messages::outputFolderNotCreated(named.error());
        }
        held.folder.setPath(held.path);
    }
    auto identity = fileSystem.infoOf(held.folder);
    if (!identity)
        return messages::outputFolderNotCreated(identity.error());
    held.identity = *identity;
    return held;
}

bool liesWithin(FileSystem& fileSystem, const std::string& filePath, const std::string& folder)
{
    auto target = fileSystem.infoAt(folder);
    if (!target || target->kind != ItemKind::directory)
        return false;
    // Up by "..", which the kernel resolves from where the file really is; "/." makes a
    // link in the last place name the folder it leads to.
    std::string ancestor = parentFolder(filePath);
    auto info = fileSystem.infoAt(ancestor + "/.");
    while (info) {
        if (info->isSameFileAs(*target))
            return true;
        ancestor += "/..";
        auto above = fileSystem.infoAt(ancestor);
        if (!above || above->isSameFileAs(*info))
            return false;
        info = above;
    }
    return false;
}

JobStatus lockInput(JobContext& host, const File& input)
{
    return takeLock(host.fileSystem(), input);
}

JobStatus checkStillInPlace(JobContext& host, const HeldFolder& held)
{
    FileSystem& fileSystem = host.fileSystem();
    auto named = fileSystem.infoAt(held.path);
    if (named && named->isSameFileAs(held.identity))
        return {};
    auto now = fileSystem.currentPathOf(held.folder);
    return messages::folderMovedAway(
        Error::fromCheck("check", held.path, "the path no longer names the folder the job made"),
        now ? *now : std::string());
}

}  // namespace quorvel
