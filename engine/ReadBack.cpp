#include "ReadBack.h"

#include "Cancellation.h"
#include "InputChange.h"
#include "SideBySideRead.h"
#include "UserMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

namespace quorvel {
namespace {

// Where the source is no longer as the job first read it, that explains a difference.
std::optional<Error> sourceChanged(FileSystem& fileSystem, const ReadBackRange& range, WrittenBy by)
{
    auto unchanged = checkUnchanged(range.source.path(), range.sourceAsRead,
                                    fileSystem.infoOf(range.source));
    if (unchanged || unchanged.error().code() != 0)
        return std::nullopt;
    return by == WrittenBy::split ? messages::inputChanged(unchanged.error())
                                  : messages::folderChanged(unchanged.error());
}

}  // namespace

Status verifyReadBack(JobContext& host, const ReadBackRange& range, const std::string& partName,
                      WrittenBy by)
{
    FileSystem& fileSystem = host.fileSystem();
    // Only clean pages can be dropped, and only what is durable is worth reading back.
    if (auto synced = fileSystem.sync(range.written); !synced)
        return messages::partNotSaved(synced.error(), partName);
    if (auto dropped = fileSystem.dropCachedPages(range.written); !dropped)
        return messages::partNotVerified(dropped.error(), partName, by);
    fileSystem.adviseSequential(range.written);

    Progress& progress = host.partProgressValue();
    progress.setTotalUnitCount(static_cast<int64_t>(range.length));
    progress.setCompletedUnitCount(0);
    SideBySideRead reader(host);
    if (!reader.hasBuffer())
        return messages::partNotVerified(Error::fromErrno("allocate read-back buffers",
                                                          range.written.path(), ENOMEM),
                                         partName, by);
    const uint64_t chunk = static_cast<uint64_t>(host.chunkSize());
    for (uint64_t done = 0; done < range.length;) {
        QUORVEL_TRY(checkCancellation(host, range.written.path()));
        const size_t step = reader.stepFor(range.length - done);
        const SideBySideRead::Step read = reader.read(range.source, range.sourceOffset + done,
                                                      range.written, range.writtenOffset + done,
                                                      step);
        if (!read.first) {
            if (auto changed = sourceChanged(fileSystem, range, by))
                return *changed;
            return messages::partNotVerified(read.first.error(), partName, by);
        }
        if (!read.second)
            return messages::partNotVerified(read.second.error(), partName, by);
        if (const std::optional<uint64_t> differs = read.firstDifference()) {
            if (auto changed = sourceChanged(fileSystem, range, by))
                return *changed;
            const uint64_t at = done + *differs;
            return messages::partReadBackDiffers(
                Error::fromCheck("verify", range.written.path(),
                                 "byte " + std::to_string(range.writtenOffset + at) +
                                     " read back differs from byte " +
                                     std::to_string(range.sourceOffset + at) + " of " +
                                     range.source.path()),
                partName, range.writtenOffset + at, by);
        }
        for (uint64_t compared = 0; compared < step; compared += chunk)
            progress.setCompletedUnitCount(
                static_cast<int64_t>(done + std::min<uint64_t>(compared + chunk, step)));
        done += step;
    }
    return {};
}

}  // namespace quorvel
