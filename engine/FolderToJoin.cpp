#include "FolderToJoin.h"

#include "UserMessages.h"

#include <cerrno>

namespace quorvel {

JobResult<SplitFolder> readFolderToJoin(JobHost& host, const std::string& folderPath)
{
    auto folder = readSplitFolder(host.fileSystem(), folderPath, host.splitSize());
    if (!folder) {
        host.printLine(folder.error().description());
        return messages::folderNotRead(folder.error());
    }
    host.printLine(messages::folderHolds(folder->path, folder->description()));
    return std::move(*folder);
}

JobStatus checkJoinable(JobHost& host, const SplitFolder& folder)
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
