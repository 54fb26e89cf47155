#include "ReadBack.h"

#include "Cancellation.h"
#include "InputChange.h"
#include "UserMessages.h"
#include "platform/CopyThroughBuffer.h"
#include "platform/TaskThread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

namespace quorvel {
namespace {

// Fills `bytes` from `file` at `offset`, or says why it could not.
Status readExactly(FileSystem& fileSystem, File& file, uint64_t offset, std::span<char> bytes)
{
    auto read = fileSystem.readAt(file, offset, bytes);
    if (!read)
        return read.error();
    if (*read != bytes.size()) {
        return Error::fromCheck("read", file.path(),
                                "end of file at offset " + std::to_string(offset + *read) +
                                    ", expected " + std::to_string(bytes.size() - *read) +
                                    " more bytes");
    }
    return {};
}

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
    // The two halves of the thread's transfer buffer, which a read around the page cache
    // can fill: what is compared comes from the medium.
    const std::span<char> buffer = threadTransferBuffer();
    if (buffer.empty())
        return messages::partNotVerified(Error::fromErrno("allocate read-back buffers",
                                                          range.written.path(), ENOMEM),
                                         partName, by);
    const uint64_t chunk = static_cast<uint64_t>(host.chunkSize());
    // Whole chunks, so that the progress steps fall where they would chunk by chunk.
    const uint64_t transfer = std::max<uint64_t>(
        chunk, std::min<uint64_t>(static_cast<uint64_t>(host.transferSize()), buffer.size() / 2) /
                   chunk * chunk);
    // The file's bytes and the part's are read at once, the file's on a thread of its own:
    // two reads in flight keep the disk busier than one after the other.
    TaskThread sourceReader;
    for (uint64_t done = 0; done < range.length;) {
        QUORVEL_TRY(checkCancellation(host, range.written.path()));
        const size_t step = static_cast<size_t>(std::min(transfer, range.length - done));
        const std::span<char> source = buffer.subspan(0, step);
        const std::span<char> medium = buffer.subspan(buffer.size() / 2, step);
        Status sourceRead;
        sourceReader.submit([&] {
            sourceRead = readExactly(fileSystem, range.source, range.sourceOffset + done, source);
        });
        const Status mediumRead = readExactly(fileSystem, range.written, range.writtenOffset + done,
                                              medium);
        sourceReader.wait();
        if (!sourceRead) {
            if (auto changed = sourceChanged(fileSystem, range, by))
                return *changed;
            return messages::partNotVerified(sourceRead.error(), partName, by);
        }
        if (!mediumRead)
            return messages::partNotVerified(mediumRead.error(), partName, by);
        // memcmp answers at memory speed; the byte that differs is looked for only then.
        if (std::memcmp(source.data(), medium.data(), step) != 0) {
            if (auto changed = sourceChanged(fileSystem, range, by))
                return *changed;
            const auto differs = std::mismatch(source.begin(), source.end(), medium.begin()).first;
            const uint64_t at = done + static_cast<uint64_t>(differs - source.begin());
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
