/*
 * Forecasts whether a run of splits fits on its volumes, without writing anything. One pass over
 * the files, in the order they will be split, adds each to the tally of the device its parts go
 * to. A second pass compares each tally's peak with the free space and words the refusal for the
 * first volume that falls short.
 */
#include "RoomForAll.h"

#include "engine/FileServices.h"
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
    // 128 bits wide, so that doubling a size or summing many cannot wrap.
    unsigned __int128 written = 0;
    unsigned __int128 needed = 0;
    size_t files = 0;
};

std::string bytesText(unsigned __int128 count)
{
    return std::to_string(static_cast<uint64_t>(std::min<unsigned __int128>(count, UINT64_MAX)));
}

}  // namespace

std::string roomProblemForAll(JobHost& host, const std::vector<std::string>& files,
                              const std::string& destination)
{
    FileSystem& fileSystem = host.fileSystem();
    std::vector<Volume> volumes;
    for (const std::string& file : files) {
        auto input = fileSystem.infoAt(file);
        if (!input || input->size < host.splitSize())
            continue;
        const std::string folder = destination.empty() ? parentFolder(file) : destination;
        auto target = fileSystem.infoAt(folder);
        auto source = fileSystem.infoAt(parentFolder(file));
        if (!target || !source)
            continue;
        const bool sameVolume = target->device == source->device;
        auto volume = std::find_if(volumes.begin(), volumes.end(),
                                   [&](const Volume& v) { return v.device == target->device; });
        if (volume == volumes.end())
            volume = volumes.insert(volumes.end(), Volume{target->device, folder});
        const unsigned __int128 asked = static_cast<unsigned __int128>(input->size) *
                                        (sameVolume ? 2 : 1);
        // The peak depends on the order, so it is taken before this file joins `written`. On their
        // own volume, sizes 10 then 4 need max(20, 10 + 8) = 20, but 4 then 10 need max(8, 4 + 20)
        // = 24.
        volume->needed = std::max(volume->needed, volume->written + asked);
        volume->written += input->size;
        ++volume->files;
    }
    for (const Volume& volume : volumes) {
        if (volume.files < 2)
            continue;
        // When the free space cannot be read, the volume is passed over and does not stop the run.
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
