/*
 * Runs three file system calls in order and returns the first error, skipping the calls after it.
 */
#include "FolderSync.h"

namespace quorvel {

Status syncFolderAt(FileSystem& fileSystem, const std::string& path)
{
    auto folder = fileSystem.open(path, OpenMode::folderOrLinkToOne);
    if (!folder)
        return folder.error();
    QUORVEL_TRY(fileSystem.syncFolder(*folder));
    return fileSystem.close(*folder);
}

}  // namespace quorvel
