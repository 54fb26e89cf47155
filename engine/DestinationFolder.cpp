#include "DestinationFolder.h"

#include "FatNames.h"
#include "OutputLayout.h"
#include "UserMessages.h"

#include <cerrno>

namespace quorvel {

JobResult<DestinationFolder> findDestination(JobHost& host, const std::string& path,
                                             const std::string& filePath)
{
    FileSystem& fileSystem = host.fileSystem();
    auto info = fileSystem.infoAt(path);
    if (!info)
        return messages::destinationNotUsable(info.error());
    if (info->kind != ItemKind::directory)
        return messages::destinationNotAFolder(Error::fromErrno("check", path, ENOTDIR));
    DestinationFolder destination;
    destination.path = path;
    destination.identity = *info;
    // The device of the two folders, not their paths: a bind mount or a link to the same
    // disk still shares its free space.
    auto filesFolder = fileSystem.infoAt(parentFolder(filePath));
    if (!filesFolder)
        return messages::inputNotMeasured(filesFolder.error());
    destination.sharesTheFilesVolume = filesFolder->device == info->device;
    auto kind = fileSystem.volumeKind(path);
    if (!kind)
        return messages::destinationNotUsable(kind.error());
    destination.kind = std::move(*kind);
    return destination;
}

JobStatus checkRoomIn(const DestinationFolder& destination, uint64_t fileSize, uint64_t freeBytes,
                      uint64_t freedFirst)
{
    const unsigned __int128 needed = static_cast<unsigned __int128>(fileSize) *
                                     (destination.sharesTheFilesVolume ? 2 : 1);
    const unsigned __int128 available = static_cast<unsigned __int128>(freeBytes) + freedFirst;
    if (available >= needed)
        return {};
    return JobFailure::status(
        messages::notEnoughFreeSpaceIn(destination.path, static_cast<uint64_t>(needed), freeBytes,
                                       destination.sharesTheFilesVolume, freedFirst));
}

JobStatus checkVolumeTakes(const DestinationFolder& destination, const std::string& folderName,
                           uint64_t partSize)
{
    const VolumeKind& kind = destination.kind;
    if (kind.hasFatNames()) {
        if (const auto problem = fatNameProblem(folderName))
            return JobFailure::status(
                messages::nameNotValidOnFat(folderName, destination.path, kind, *problem));
    }
    if (kind.largestFile && *kind.largestFile < partSize)
        return JobFailure::status(
            messages::partTooLargeFor(destination.path, kind, *kind.largestFile, partSize));
    return {};
}

bool isStillThere(JobHost& host, const DestinationFolder& destination)
{
    // A volume unmounted lazily leaves the mount point's own folder at the path, another
    // device; a FUSE daemon that died answers ENOTCONN.
    auto info = host.fileSystem().infoAt(destination.path);
    return info && info->kind == ItemKind::directory && info->isSameFileAs(destination.identity);
}

}  // namespace quorvel
