#include "DestinationFolder.h"

#include "FatNames.h"
#include "NameLength.h"
#include "OutputFolder.h"
#include "OutputLayout.h"
#include "UserMessages.h"

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace quorvel {
namespace {

// The folder of parts ("Title_split.nsp", a copy's unfinished one, or the new one a split in
// place gives that name) that `realPath` is or lies in, or empty.
std::string enclosingSplitFolder(const std::string& realPath)
{
    const std::string suffixes[] = {kUnfinishedSuffix, newFolderPath("")};
    for (std::string path = realPath; path.size() > 1; path = parentFolder(path)) {
        std::string named = path;
        for (const std::string& suffix : suffixes) {
            if (named.ends_with(suffix))
                named.resize(named.size() - suffix.size());
        }
        if (!joinedFilePath(named).empty())
            return path;
    }
    return {};
}

// A folder of parts holds nothing but its parts: a folder written into it, or into one of
// its folders, would keep it from joining back into its file, also while a split in place
// is still moving the file into it. Its name tells it, whatever it holds at this moment.
JobStatus checkNotInASplitFolder(FileSystem& fileSystem, const std::string& path, WrittenBy by)
{
    const auto notUsable = [by](const Error& error) {
        return by == WrittenBy::join ? messages::joinDestinationNotUsable(error)
                                     : messages::destinationNotUsable(error);
    };
    auto opened = fileSystem.open(path, OpenMode::folder);
    if (!opened)
        return notUsable(opened.error());
    auto real = fileSystem.currentPathOf(*opened);
    if (!real)
        return notUsable(real.error());
    // A bind mount shows a folder under a name of its own; its name on its volume tells.
    auto onVolume = fileSystem.pathOnVolumeOf(*opened);
    if (!onVolume)
        return notUsable(onVolume.error());
    if (auto closed = fileSystem.close(*opened); !closed)
        return notUsable(closed.error());
    for (const std::string& named : {*real, *onVolume}) {
        if (const std::string folder = enclosingSplitFolder(named); !folder.empty())
            return JobFailure::status(
                messages::destinationInSplitFolder(path, folder == named ? std::string() : folder));
    }
    return {};
}

}  // namespace

JobResult<DestinationFolder> findDestination(JobContext& host, const std::string& path,
                                             const std::string& filePath, WrittenBy by)
{
    FileSystem& fileSystem = host.fileSystem();
    const bool joins = by == WrittenBy::join;
    auto info = fileSystem.infoAt(path);
    if (!info)
        return joins ? messages::joinDestinationNotUsable(info.error())
                     : messages::destinationNotUsable(info.error());
    if (info->kind != ItemKind::directory) {
        const Error notAFolder = Error::fromErrno("check", path, ENOTDIR);
        return joins ? messages::joinDestinationNotAFolder(notAFolder)
                     : messages::destinationNotAFolder(notAFolder);
    }
    QUORVEL_TRY(checkNotInASplitFolder(fileSystem, path, by));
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
        return joins ? messages::joinDestinationNotUsable(kind.error())
                     : messages::destinationNotUsable(kind.error());
    destination.kind = std::move(*kind);
    return destination;
}

// On FAT and exFAT every file and folder takes whole clusters, and beside the parts come
// their folder and the placeholder of the final name that the publish step makes, with the
// two names in the folder that holds them.
unsigned __int128 roomForParts(const VolumeKind& kind, uint64_t fileSize, uint64_t partSize)
{
    const uint64_t unit = kind.hasFatNames() ? kind.allocationUnit : 0;
    if (unit <= 1)
        return fileSize;
    const auto rounded = [unit](unsigned __int128 bytes) {
        return (bytes + unit - 1) / unit * unit;
    };
    const uint64_t fullParts = fileSize / partSize;
    unsigned __int128 room = fullParts * rounded(partSize) + rounded(fileSize % partSize);
    // A part named "00" takes 96 bytes of its folder on exFAT and 64 on FAT, whose folders
    // also hold "." and "..".
    room += rounded(128 * static_cast<unsigned __int128>(fullParts + 2));
    room += 2 * static_cast<unsigned __int128>(unit);
    return room;
}

unsigned __int128 roomNeededIn(const DestinationFolder& destination, uint64_t fileSize,
                               uint64_t partSize)
{
    return roomForParts(destination.kind, fileSize, partSize) +
           (destination.sharesTheFilesVolume ? fileSize : 0);
}

JobStatus checkRoomIn(const DestinationFolder& destination, uint64_t fileSize, uint64_t partSize,
                      uint64_t freeBytes, uint64_t freedFirst)
{
    const unsigned __int128 needed = roomNeededIn(destination, fileSize, partSize);
    const unsigned __int128 available = static_cast<unsigned __int128>(freeBytes) + freedFirst;
    if (available >= needed)
        return {};
    return JobFailure::status(messages::notEnoughFreeSpaceIn(
                                  destination.path, static_cast<uint64_t>(needed), freeBytes,
                                  destination.sharesTheFilesVolume, freedFirst),
                              JobEnd::lowSpace)
        .withSpace({SpaceAt::chosenFolder, destination.path, static_cast<uint64_t>(needed),
                    freeBytes, freedFirst, destination.sharesTheFilesVolume});
}

unsigned __int128 roomForFile(const VolumeKind& kind, uint64_t fileSize)
{
    const uint64_t unit = kind.hasFatNames() ? kind.allocationUnit : 0;
    if (unit <= 1)
        return fileSize;
    // The temporary name and the placeholder of the final one may grow the folder by a
    // cluster: a long name takes up to 20 entries of 32 bytes there.
    return (static_cast<unsigned __int128>(fileSize) + unit - 1) / unit * unit + unit;
}

JobStatus checkJoinedNameFits(const DestinationFolder& destination, const std::string& fileName)
{
    const VolumeKind& kind = destination.kind;
    const std::string& folder = destination.path;
    if (const size_t length = nameLengthOn(kind, fileName); length > kLongestName)
        return JobFailure::status(messages::joinedNameTooLong(fileName, folder, length,
                                                              nameLengthUnit(kind), kLongestName));
    if (kind.hasFatNames()) {
        if (const auto problem = fatNameProblem(fileName))
            return JobFailure::status(
                messages::joinedNameNotValidOnFat(fileName, folder, kind, *problem));
    }
    return {};
}

JobStatus checkJoinedFileFits(const DestinationFolder& destination, uint64_t fileSize,
                              std::optional<uint64_t> freeBytes)
{
    const VolumeKind& kind = destination.kind;
    const std::string& folder = destination.path;
    if (kind.largestFile && *kind.largestFile < fileSize)
        return JobFailure::status(
            messages::joinedFileTooLargeFor(folder, kind, *kind.largestFile, fileSize));
    if (destination.partSizeRefused)
        return JobFailure::status(messages::joinedFileSizeRefusedIn(folder, kind, fileSize,
                                                                    *destination.partSizeRefused));
    const unsigned __int128 needed = roomForFile(kind, fileSize);
    if (!freeBytes || *freeBytes >= needed)
        return {};
    return JobFailure::status(messages::notEnoughFreeSpaceToJoinIn(
                                  folder, static_cast<uint64_t>(needed), *freeBytes),
                              JobEnd::lowSpace)
        .withSpace(
            {SpaceAt::chosenFolder, folder, static_cast<uint64_t>(needed), *freeBytes, 0, false});
}

JobStatus checkVolumeTakes(const DestinationFolder& destination, const std::string& folderName,
                           uint64_t partSize)
{
    const VolumeKind& kind = destination.kind;
    if (const size_t length = nameLengthOn(kind, folderName); length > kLongestName)
        return JobFailure::status(
            messages::folderNameTooLong(folderName, length, nameLengthUnit(kind), kLongestName));
    if (kind.hasFatNames()) {
        if (const auto problem = fatNameProblem(folderName))
            return JobFailure::status(
                messages::nameNotValidOnFat(folderName, destination.path, kind, *problem));
    }
    if (kind.largestFile && *kind.largestFile < partSize)
        return JobFailure::status(
            messages::partTooLargeFor(destination.path, kind, *kind.largestFile, partSize));
    if (destination.partSizeRefused)
        return JobFailure::status(messages::partSizeRefusedIn(destination.path, kind, partSize,
                                                              *destination.partSizeRefused));
    return {};
}

void probeLargestFile(JobContext& host, DestinationFolder& destination, uint64_t partSize)
{
    if (destination.kind.tellsLargestFile)
        return;
    FileSystem& fileSystem = host.fileSystem();
    auto folder = fileSystem.open(destination.path, OpenMode::folder);
    if (!folder)
        return;
    const std::string name = ".quorvel-probe-" + std::to_string(::getpid());
    auto probe = fileSystem.createFileIn(*folder, name);
    // A probe that cannot be made tells nothing; the parts' own writes will.
    if (!probe)
        return;
    auto lengthened = fileSystem.truncate(*probe, partSize);
    // A volume that lengthens no file this way (FAT, which has no sparse files) tells
    // nothing of its limit by refusing.
    const bool lengthensAtAll = lengthened || fileSystem.truncate(*probe, 1);
    // Closed before it is removed: a FUSE daemon keeps a file removed while open.
    auto closed = fileSystem.close(*probe);
    if (auto removed = fileSystem.removeIn(*folder, name, ItemKind::regularFile); !removed)
        host.printLine(messages::probeNotRemoved(removed.error()));
    else if (!closed)
        host.printLine(closed.error().description());
    if (auto folderClosed = fileSystem.close(*folder); !folderClosed)
        host.printLine(folderClosed.error().description());
    // What a volume answers for a file too long for it: EFBIG, or EPERM, EINVAL and
    // EOVERFLOW from FUSE daemons. Anything else (a full card) says nothing of the length.
    if (!lengthened && lengthensAtAll) {
        const int code = lengthened.error().code();
        if (code == EFBIG || code == EPERM || code == EINVAL || code == EOVERFLOW)
            destination.partSizeRefused = lengthened.error();
    }
}

bool isStillThere(JobContext& host, const DestinationFolder& destination)
{
    // A volume unmounted lazily leaves the mount point's own folder at the path, another
    // device; a FUSE daemon that died answers ENOTCONN.
    auto info = host.fileSystem().infoAt(destination.path);
    if (!info || info->kind != ItemKind::directory || !info->isSameFileAs(destination.identity))
        return false;
    // The kernel may answer a stat of a FUSE root from its cache after the daemon died;
    // a statfs always asks the daemon.
    auto free = host.fileSystem().freeBytes(destination.path);
    return free || (free.error().code() != ENOTCONN && free.error().code() != ECONNABORTED &&
                    free.error().code() != ENODEV);
}

}  // namespace quorvel
