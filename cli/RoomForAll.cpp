#include "RoomForAll.h"

#include "engine/DestinationFolder.h"
#include "engine/FileServices.h"
#include "engine/OutputFolder.h"
#include "engine/OutputLayout.h"
#include "platform/QuotedName.h"

#include <algorithm>
#include <cstdint>

namespace quorvel::cli {
namespace {

struct Volume {
    dev_t device = 0;
    // The first folder of parts on it, to measure and to name.
    std::string folder;
    // What the jobs so far wrote there, and removed before they wrote.
    __int128 written = 0;
    __int128 freed = 0;
    // The most free space a job there asks for when it starts.
    __int128 needed = 0;
    size_t files = 0;
};

std::string bytesText(__int128 count)
{
    return std::to_string(static_cast<uint64_t>(std::clamp<__int128>(count, 0, UINT64_MAX)));
}

}  // namespace

std::string roomProblemForAll(JobHost& host, const std::vector<JobRequest>& requests)
{
    FileSystem& fileSystem = host.fileSystem();
    std::vector<Volume> volumes;
    for (const JobRequest& request : requests) {
        const std::string& file = request.path;
        const std::string& destination = request.destination;
        auto input = fileSystem.infoAt(file);
        if (!input || input->size < host.splitSize())
            continue;
        const std::string folder = destination.empty() ? parentFolder(file) : destination;
        auto target = fileSystem.infoAt(folder);
        auto source = fileSystem.infoAt(parentFolder(file));
        if (!target || !source)
            continue;
        const bool sameVolume = target->device == source->device;
        const std::string output = splitFolderOf(request);
        auto asked = fileSystem.volumeKind(folder);
        const VolumeKind kind = asked ? *asked : VolumeKind();
        const DestinationFolder into{folder, *target, sameVolume, kind};
        // A folder its volume can never hold is refused by its job and takes nothing there.
        if (!destination.empty() &&
            !checkVolumeTakes(into, output.substr(output.find_last_of('/') + 1),
                              std::min(input->size, host.splitSize())))
            continue;
        auto volume = std::find_if(volumes.begin(), volumes.end(),
                                   [&](const Volume& v) { return v.device == target->device; });
        if (volume == volumes.end())
            volume = volumes.insert(volumes.end(), Volume{target->device, folder});
        const auto parts = static_cast<__int128>(roomForParts(kind, input->size, host.splitSize()));
        volume->freed += freedByPreparing(host, output, kind).total();
        // Each job asks for its own room once it has removed its old parts, while the parts
        // of the jobs before it take theirs.
        volume->needed = std::max(volume->needed, volume->written +
                                                      static_cast<__int128>(roomNeededIn(
                                                          into, input->size, host.splitSize())) -
                                                      volume->freed);
        volume->written += parts;
        ++volume->files;
    }
    for (const Volume& volume : volumes) {
        if (volume.files < 2)
            continue;
        auto freeBytes = freeDiskSpaceIn(host, volume.folder);
        if (!freeBytes || *freeBytes >= volume.needed)
            continue;
        return "Not enough free space in " + quotedName(volume.folder) + " for the " +
               std::to_string(volume.files) + " files split there: their parts need " +
               bytesText(volume.needed) + " bytes, and " + std::to_string(*freeBytes) +
               " bytes are free. Nothing was written.";
    }
    return {};
}

}  // namespace quorvel::cli
