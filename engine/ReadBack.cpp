#include "ReadBack.h"

#include "Cancellation.h"
#include "InputChange.h"
#include "SideBySideRead.h"
#include "UserMessages.h"
#include "platform/CopyThroughBuffer.h"
#include "platform/TaskThread.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

// One read-back of a range, through the buffer the copy used.
class ReadBack {
public:
    ReadBack(JobContext& host, const ReadBackRange& range, const std::string& partName,
             WrittenBy by, std::span<char> buffer, Progress& ring)
        : host_(host), fileSystem_(host.fileSystem()), range_(range), partName_(partName), by_(by),
          buffer_(buffer), ring_(ring), chunk_(static_cast<uint64_t>(host.chunkSize()))
    {
    }

    Status run()
    {
        const auto runs = range_.digests
                              ? range_.digests->covering(range_.writtenOffset, range_.length)
                              : std::span<const DigestedRun>();
        if (!runs.empty() && fit(runs))
            return compareWithDigests(runs);
        return compareWithSource(0, range_.length);
    }

    // Whether each run's bytes fit one half of the buffer.
    bool fit(std::span<const DigestedRun> runs) const
    {
        return std::all_of(runs.begin(), runs.end(), [&](const DigestedRun& run) {
            return run.length <= buffer_.size() / 2;
        });
    }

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
            QUORVEL_TRY(checkStop());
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

    // The range's bytes [from, from + length) read from the source and from the medium
    // side by side.
    Status compareWithSource(uint64_t from, uint64_t length)
    {
        SideBySideRead reader(host_, buffer_);
        for (uint64_t done = from; done < from + length;) {
            QUORVEL_TRY(checkStop());
            const size_t step = reader.stepFor(from + length - done);
            const SideBySideRead::Step read = reader.read(range_.source, range_.sourceOffset + done,
                                                          range_.written,
                                                          range_.writtenOffset + done, step);
            if (!read.first) {
                if (auto changed = sourceChanged())
                    return *changed;
                return messages::partNotVerified(read.first.error(), partName_, by_);
            }
            if (!read.second)
                return messages::partNotVerified(read.second.error(), partName_, by_);
            if (const std::optional<uint64_t> differs = read.firstDifference()) {
                if (auto changed = sourceChanged())
                    return *changed;
                return differsAt(done + *differs);
            }
            recordProgress(done, step);
            done += step;
        }
        return {};
    }

private:
    Status checkStop()
    {
        QUORVEL_TRY(checkCancellation(host_, range_.written.path()));
        if (range_.stopOn && *range_.stopOn)
            return cancellationError(range_.written.path());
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
        for (uint64_t compared = 0; compared < length; compared += chunk_)
            ring_.setCompletedUnitCount(
                static_cast<int64_t>(done + std::min<uint64_t>(compared + chunk_, length)));
        host_.addBytesVerified(static_cast<int64_t>(length));
    }

    JobContext& host_;
    FileSystem& fileSystem_;
    const ReadBackRange& range_;
    const std::string& partName_;
    WrittenBy by_;
    std::span<char> buffer_;
    // Where the bytes compared are counted.
    Progress& ring_;
    uint64_t chunk_;
};

// Only clean pages can be dropped, and only what is durable is worth reading back; the
// reads then go around the page cache, so what is compared comes from the medium.
Status makeDurableAndUncached(JobContext& host, const ReadBackRange& range,
                              const std::string& partName, WrittenBy by)
{
    FileSystem& fileSystem = host.fileSystem();
    if (auto synced = fileSystem.sync(range.written); !synced)
        return messages::partNotSaved(synced.error(), partName);
    if (auto dropped = fileSystem.dropCachedPages(range.written); !dropped)
        return messages::partNotVerified(dropped.error(), partName, by);
    fileSystem.adviseSequential(range.written);
    return {};
}

Status startCounting(const ReadBackRange& range, const std::string& partName, WrittenBy by,
                     std::span<char> buffer, Progress& ring)
{
    ring.setTotalUnitCount(static_cast<int64_t>(range.length));
    ring.setCompletedUnitCount(0);
    if (buffer.empty())
        return messages::partNotVerified(Error::fromErrno("allocate read-back buffers",
                                                          range.written.path(), ENOMEM),
                                         partName, by);
    return {};
}

// Where `runs` hold the bytes from `from` on one after another.
bool runsOnFrom(std::span<const DigestedRun> runs, uint64_t from)
{
    for (const DigestedRun& run : runs) {
        if (run.offset != from)
            return false;
        from += run.length;
    }
    return true;
}

}  // namespace

Status verifyReadBack(JobContext& host, const ReadBackRange& range, const std::string& partName,
                      std::span<char> buffer, WrittenBy by)
{
    QUORVEL_TRY(makeDurableAndUncached(host, range, partName, by));
    Progress& ring = host.partProgressValue();
    QUORVEL_TRY(startCounting(range, partName, by, buffer, ring));
    return ReadBack(host, range, partName, by, buffer, ring).run();
}

Status verifyReadBackInSlices(JobContext& host, const ReadBackRange& range, SavedSlices& slices,
                              const std::string& partName, std::span<char> buffer,
                              Progress& compared, WrittenBy by)
{
    QUORVEL_TRY(startCounting(range, partName, by, buffer, compared));
    ReadBack readBack(host, range, partName, by, buffer, compared);
    // The range's bytes before `from` have read back equal; `pending` holds the saved runs
    // not yet read. Runs that do not follow on (bytes moved without a digest) or do not fit
    // wait for the range to be whole. The runs are placed as in the written file.
    uint64_t from = 0;
    std::vector<DigestedRun> pending;
    for (;;) {
        SavedSlices::Taken taken = slices.take();
        if (taken.stopped)
            return cancellationError(range.written.path());
        pending.insert(pending.end(), taken.runs.begin(), taken.runs.end());
        if (taken.whole)
            break;
        if (!runsOnFrom(pending, range.writtenOffset + from) || !readBack.fit(pending))
            continue;
        QUORVEL_TRY(readBack.compareWithDigests(pending));
        from = pending.back().offset + pending.back().length - range.writtenOffset;
        pending.clear();
    }
    // The written file's sync comes before the range is told verified: whatever was read
    // back so far was already on the medium, the rest is read once all of it is.
    QUORVEL_TRY(makeDurableAndUncached(host, range, partName, by));
    if (from == range.length)
        return {};
    if (!pending.empty() && runsOnFrom(pending, range.writtenOffset + from) &&
        pending.back().offset + pending.back().length == range.writtenOffset + range.length &&
        readBack.fit(pending))
        return readBack.compareWithDigests(pending);
    return readBack.compareWithSource(from, range.length - from);
}

}  // namespace quorvel
