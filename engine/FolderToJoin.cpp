#include "FolderToJoin.h"

#include "ItemRemoval.h"
#include "OutputFolder.h"
#include "OutputLayout.h"
#include "UserMessages.h"
#include "platform/FolderSync.h"
#include "platform/QuotedName.h"

#include <cerrno>

namespace quorvel {

JobResult<FolderToJoin> readFolderToJoin(JobContext& host, const std::string& folderPath,
                                         FolderJob job)
{
    // Opened ahead of the read so that the lock already covers it. A failed open is kept for
    // later, as the read may word the trouble better.
    auto opened = host.fileSystem().open(folderPath, OpenMode::folder);
    if (opened)
        QUORVEL_TRY(lockInput(host, *opened));
    // A folder that cannot be opened is told as the read of it tells it.
    auto folder = readSplitFolder(host.fileSystem(), folderPath, host.splitSize());
    if (!folder) {
        host.printLine(folder.error().description());
        return messages::folderNotRead(folder.error(), job);
    }
    // Reached when the read worked though the open had not: without an open folder there is no
    // lock, so the join must not go on.
    if (!opened)
        return messages::folderNotRead(opened.error(), job);
    // Errors name the folder as the model does.
    opened->setPath(folder->path);
    host.printLine(messages::folderHolds(folder->path, folder->description()));
    return FolderToJoin{std::move(*folder), std::move(*opened)};
}

namespace {

// Where the volume has no no-replace rename, a join reserves the file's name with an empty
// file and then renames the joined file onto it; a join stopped in between leaves that
// placeholder. It holds nothing, so the name is taken back instead of refused. Answers
// whether it was such a placeholder.
Result<bool> takeBackReservedName(JobContext& host, const std::string& path)
{
    FileSystem& fileSystem = host.fileSystem();
    auto info = fileSystem.infoAt(path);
    if (!info)
        return info.error();
    if (info->kind != ItemKind::regularFile || info->size != 0 || info->links != 1)
        return false;
    QUORVEL_TRY(removeItem(fileSystem, path));
    QUORVEL_TRY(syncFolderAt(fileSystem, parentFolder(path)));
    host.printLine(quotedName(path) +
                   " was empty: the name a join reserved for the file before it was stopped. It "
                   "is removed.");
    return true;
}

}  // namespace

JobStatus checkJoinable(JobContext& host, const SplitFolder& folder, const std::string& target)
{
    if (!folder.isSplitFolder())
        return JobFailure::status(messages::notASplitFolder(folder.problem));
    const std::string file = target.empty() ? folder.filePath() : target;
    auto taken = itemExists(host.fileSystem(), file);
    if (!taken)
        return messages::joinedFileNotCreated(taken.error());
    if (!*taken)
        return {};
    auto reserved = takeBackReservedName(host, file);
    if (!reserved)
        return messages::joinedFileNotCreated(reserved.error());
    if (!*reserved)
        return JobFailure::status(messages::joinedFileExists(file));
    return {};
}

Result<OpenedPart> openPartToJoin(FileSystem& fileSystem, const File& folder,
                                  const std::string& name, const std::string& path,
                                  const std::function<Error(const Error&)>& notRead)
{
    const auto changed = [&] {
        return messages::folderChanged(
            Error::fromCheck("join", path, "it is no longer the part the folder held"));
    };
    auto opened = fileSystem.openIn(folder, name, OpenMode::read);
    // ELOOP is how an open that refuses links reports one.
    if (!opened)
        return opened.error().code() == ELOOP ? changed() : notRead(opened.error());
    auto info = fileSystem.infoOf(*opened);
    if (!info)
        return notRead(info.error());
    // Asked of the open file, not of its name, so nothing can be swapped in between check and use.
    if (info->kind != ItemKind::regularFile)
        return changed();
    return OpenedPart{std::move(*opened), *info};
}

}  // namespace quorvel
