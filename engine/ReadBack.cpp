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
#include <utility>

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

// One read-back of a range, through the thread's transfer buffer.
class ReadBack {
public:
    ReadBack(JobHost& host, const ReadBackRange& range, const std::string& partName, WrittenBy by,
             std::span<char> buffer)
        : host_(host), fileSystem_(host.fileSystem()), range_(range), partName_(partName), by_(by),
          buffer_(buffer), chunk_(static_cast<uint64_t>(host.chunkSize())),
          // Whole chunks, so that the progress steps fall where they would chunk by chunk.
          transfer_(std::max<uint64_t>(
              chunk_,
              std::min<uint64_t>(static_cast<uint64_t>(host.transferSize()), buffer.size() / 2) /
                  chunk_ * chunk_))
    {
    }

    Status run()
    {
        const auto runs = range_.digests
                              ? range_.digests->covering(range_.writtenOffset, range_.length)
                              : std::span<const DigestedRun>();
        const bool fit = std::all_of(runs.begin(), runs.end(), [&](const DigestedRun& run) {
            return run.length <= buffer_.size() / 2;
        });
        if (!runs.empty() && fit)
            return compareWithDigests(runs);
        return compareWithSource(0, range_.length);
    }

private:
    // Only the written file is read, into one half while the other is digested: one read
    // is always in flight.
    Status compareWithDigests(std::span<const DigestedRun> runs)
    {
        const size_t half = buffer_.size() / 2;
        auto bytesOf = [&](size_t i) { return buffer_.subspan(i % 2 * half, runs[i].length); };
        Status readAhead;
        TaskThread reader;
        bool readingAhead = false;
        for (size_t i = 0; i < runs.size(); ++i) {
            QUORVEL_TRY(checkCancellation(host_, range_.written.path()));
            const DigestedRun& run = runs[i];
            Status read;
            if (readingAhead) {
                reader.wait();
                read = std::exchange(readAhead, Status());
            } else {
                read = readExactly(fileSystem_, range_.written, run.offset, bytesOf(i));
            }
            if (!read)
                return messages::partNotVerified(read.error(), partName_, by_);
            readingAhead = i + 1 < runs.size();
            if (readingAhead) {
                reader.submit([&, next = i + 1] {
                    readAhead = readExactly(fileSystem_, range_.written, runs[next].offset,
                                            bytesOf(next));
                });
            }
            const uint64_t done = run.offset - range_.writtenOffset;
            if (digestOf(bytesOf(i)) == run.digest) {
                recordProgress(done, run.length);
                continue;
            }
            // The byte that differs is looked for in the source; the comparison takes the
            // whole buffer, and what was read ahead with it.
            reader.wait();
            readingAhead = false;
            QUORVEL_TRY(compareWithSource(done, run.length));
        }
        return {};
    }

    // The range's bytes [from, from + length) read from the source and from the medium at
    // once, the source's on a thread of its own: two reads in flight keep the disk busier
    // than one after the other.
    Status compareWithSource(uint64_t from, uint64_t length)
    {
        TaskThread sourceReader;
        for (uint64_t done = from; done < from + length;) {
            QUORVEL_TRY(checkCancellation(host_, range_.written.path()));
            const size_t step = static_cast<size_t>(std::min(transfer_, from + length - done));
            const std::span<char> source = buffer_.subspan(0, step);
            const std::span<char> medium = buffer_.subspan(buffer_.size() / 2, step);
            Status sourceRead;
            sourceReader.submit([&] {
                sourceRead = readExactly(fileSystem_, range_.source, range_.sourceOffset + done,
                                         source);
            });
            const Status mediumRead = readExactly(fileSystem_, range_.written,
                                                  range_.writtenOffset + done, medium);
            sourceReader.wait();
            if (!sourceRead) {
                if (auto changed = sourceChanged())
                    return *changed;
                return messages::partNotVerified(sourceRead.error(), partName_, by_);
            }
            if (!mediumRead)
                return messages::partNotVerified(mediumRead.error(), partName_, by_);
            // memcmp answers at memory speed; the byte that differs is looked for only then.
            if (std::memcmp(source.data(), medium.data(), step) != 0) {
                if (auto changed = sourceChanged())
                    return *changed;
                const auto differs =
                    std::mismatch(source.begin(), source.end(), medium.begin()).first;
                return differsAt(done + static_cast<uint64_t>(differs - source.begin()));
            }
            recordProgress(done, step);
            done += step;
        }
        return {};
    }

    // Where the source is no longer as the job first read it, that explains a difference.
    std::optional<Error> sourceChanged()
    {
        auto unchanged = checkUnchanged(range_.source.path(), range_.sourceAsRead,
                                        fileSystem_.infoOf(range_.source));
        if (unchanged || unchanged.error().code() != 0)
            return std::nullopt;
        return by_ == WrittenBy::split ? messages::inputChanged(unchanged.error())
                                       : messages::folderChanged(unchanged.error());
    }

    Error differsAt(uint64_t at) const
    {
        return messages::partReadBackDiffers(
            Error::fromCheck("verify", range_.written.path(),
                             "byte " + std::to_string(range_.writtenOffset + at) +
                                 " read back differs from byte " +
                                 std::to_string(range_.sourceOffset + at) + " of " +
                                 range_.source.path()),
            partName_, range_.writtenOffset + at, by_);
    }

    // The part ring moves chunk by chunk over the `length` bytes compared from `done` on.
    void recordProgress(uint64_t done, uint64_t length)
    {
        Progress& progress = host_.partProgressValue();
        for (uint64_t compared = 0; compared < length; compared += chunk_)
            progress.setCompletedUnitCount(
                static_cast<int64_t>(done + std::min<uint64_t>(compared + chunk_, length)));
    }

    JobHost& host_;
    FileSystem& fileSystem_;
    const ReadBackRange& range_;
    const std::string& partName_;
    WrittenBy by_;
    std::span<char> buffer_;
    uint64_t chunk_;
    uint64_t transfer_;
};

}  // namespace

Status verifyReadBack(JobHost& host, const ReadBackRange& range, const std::string& partName,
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
    return ReadBack(host, range, partName, by, buffer).run();
}

}  // namespace quorvel
