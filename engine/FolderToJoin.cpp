#include "FolderToJoin.h"

#include "OutputFolder.h"
#include "UserMessages.h"

#include <cerrno>

namespace quorvel {

JobResult<FolderToJoin> readFolderToJoin(JobContext& host, const std::string& folderPath,
                                         FolderJob job)
{
    auto opened = host.fileSystem().openDirectory(folderPath);
    if (opened)
        QUORVEL_TRY(lockInput(host, *opened));
    // A folder that cannot be opened is told as the read of it tells it.
    auto folder = readSplitFolder(host.fileSystem(), folderPath, host.splitSize());
    if (!folder) {
        host.printLine(folder.error().description());
        return messages::folderNotRead(folder.error(), job);
    }
    if (!opened)
        return messages::folderNotRead(opened.error(), job);
    host.printLine(messages::folderHolds(folder->path, folder->description()));
    return FolderToJoin{std::move(*folder), std::move(*opened)};
}

JobStatus checkJoinable(JobContext& host, const SplitFolder& folder)
{
    if (!folder.isSplitFolder())
        return JobFailure::status(messages::notASplitFolder(folder.problem));
    auto taken = itemExists(host.fileSystem(), folder.filePath());
    if (!taken)
        return messages::joinedFileNotCreated(taken.error());
    if (*taken)
        return JobFailure::status(messages::joinedFileExists(folder.filePath()));
    return {};
}

Status checkIsThePart(FileSystem& fileSystem, const File& opened, const std::string& path)
{
    auto named = fileSystem.infoAt(path);
    if (!named)
        return named.error();
    auto held = fileSystem.infoOf(opened);
    if (!held)
        return held.error();
    if (named->kind != ItemKind::regularFile || held->kind != ItemKind::regularFile ||
        !named->isSameFileAs(*held))
        return Error::fromCheck("join", path, "it is no longer the part the folder held");
    return {};
}

Result<bool> itemExists(FileSystem& fileSystem, const std::string& path)
{
    auto attributes = fileSystem.attributesOfItem(path);
    if (attributes)
        return true;
    if (attributes.error().code() == ENOENT)
        return false;
    return attributes.error();
}

}  // namespace quorvel
