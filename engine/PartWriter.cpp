#include "PartWriter.h"

#include "Cancellation.h"
#include "UserMessages.h"

#include <algorithm>
#include <cstdint>

namespace quorvel {
namespace {

// Write-back is started after every transfer of at least 4 MiB, so that dirty pages never
// pile up and the sync of a part finds little left: the copy never waits for a whole part
// to reach the disk.
constexpr uint64_t kWriteBackStride = 4ull << 20;
// What was written more than this far behind the newest write-back is waited for and
// dropped from the page cache: where the writes go through it (a file system without
// direct writes), a copy keeps about four transfers in flight there, and never pushes the
// desktop's own files out of the cache. Direct writes leave nothing to wait for.
constexpr uint64_t kWriteBehind = 24ull << 20;
constexpr uint64_t kToTheEnd = UINT64_MAX;
// The page cache holds a file's bytes in pages of up to 2 MiB and drops only those wholly
// within the range it is asked to drop, so each settle reaches back to the start of the
// page its range begins in: the settle before could not drop that page.
constexpr uint64_t kLargestCachePage = 2ull << 20;

}  // namespace

void PartWriter::begin(File file, std::string name, uint64_t startOffset)
{
    part_ = std::move(file);
    name_ = std::move(name);
    start_ = startOffset;
    partCounter_ = 0;
    writeBackStart_ = startOffset;
    settledUpTo_ = startOffset;
}

Status PartWriter::append(File& input, uint64_t inputOffset, uint64_t length)
{
    QUORVEL_TRY(checkCancellation(host_, part_.path()));
    if (partCounter_ == 0) {
        auto cloned = cloneWhole(input, inputOffset, length);
        if (!cloned)
            return cloned.error();
        if (*cloned)
            return {};
    }
    return copyChunks(input, inputOffset, length);
}

Result<bool> PartWriter::cloneWhole(File& input, uint64_t inputOffset, uint64_t length)
{
    if (cloneRefused_ || length == 0)
        return false;
    auto cloned = host_.fileSystem().cloneRange(input, inputOffset, part_, start_, length);
    if (!cloned)
        return chunkError(cloned.error());
    if (*cloned == CloneOutcome::unsupported) {
        cloneRefused_ = true;
        return false;
    }
    recordProgress(length);
    writeBackStart_ = start_ + length;
    settledUpTo_ = writeBackStart_;
    return true;
}

Status PartWriter::copyChunks(File& input, uint64_t inputOffset, uint64_t length)
{
    const uint64_t chunk = static_cast<uint64_t>(host_.chunkSize());
    // Whole chunks, so that the progress steps fall where they would chunk by chunk.
    const uint64_t transfer = std::max<uint64_t>(
        chunk, static_cast<uint64_t>(host_.transferSize()) / chunk * chunk);
    for (uint64_t done = 0; done < length;) {
        QUORVEL_TRY(checkCancellation(host_, part_.path()));
        if (alsoStopOn_ && *alsoStopOn_)
            return Error::fromCheck("copy", part_.path(), "stopped by a failure beside it");
        // Never more than the range still needs: a file that grew must not spill into it.
        const uint64_t step = std::min(transfer, length - done);
        const uint64_t partOffset = start_ + static_cast<uint64_t>(partCounter_);
        auto moved = copier_.copy(input, inputOffset + done, part_, partOffset, step, digests_);
        if (!moved)
            return chunkError(moved.error());
        if (*moved != step) {
            return messages::inputShrank(
                Error::fromCheck("read", input.path(),
                                 "end of file at offset " +
                                     std::to_string(inputOffset + done + *moved) + ", expected " +
                                     std::to_string(step - *moved) + " more bytes")
                    .on(CopySide::source),
                name_);
        }
        done += step;
        for (uint64_t recorded = 0; recorded < step; recorded += chunk)
            recordProgress(std::min(chunk, step - recorded));
        QUORVEL_TRY(startWriteBackAsItGoes());
    }
    return {};
}

void PartWriter::recordProgress(uint64_t bytes)
{
    partCounter_ += static_cast<int64_t>(bytes);
    jobCounter_ += static_cast<int64_t>(bytes);
    host_.partProgressValue().setCompletedUnitCount(partCounter_);
    host_.nspProgressValue().setCompletedUnitCount(jobCounter_);
    host_.addBytesWritten(static_cast<int64_t>(bytes));
}

Status PartWriter::startWriteBackAsItGoes()
{
    const uint64_t written = start_ + static_cast<uint64_t>(partCounter_);
    if (written - writeBackStart_ < kWriteBackStride)
        return {};
    if (auto started = host_.fileSystem().startWriteBack(part_, writeBackStart_,
                                                         written - writeBackStart_);
        !started)
        return messages::partNotWritten(started.error().on(CopySide::target), name_);
    writeBackStart_ = written;
    if (writeBackStart_ - settledUpTo_ > kWriteBehind) {
        QUORVEL_TRY(settleUpTo(writeBackStart_ - kWriteBehind));
        if (tellSettled_)
            tellSettled_(settledUpTo_);
    }
    if (alsoCheck_)
        return alsoCheck_();
    return {};
}

Status PartWriter::settleUpTo(uint64_t end)
{
    const uint64_t from = settledUpTo_ / kLargestCachePage * kLargestCachePage;
    // Length 0 reaches to the end of the file.
    const uint64_t length = end == kToTheEnd ? 0 : end - from;
    if (auto settled = host_.fileSystem().finishWriteBack(part_, from, length); !settled)
        return messages::partNotWritten(settled.error().on(CopySide::target), name_);
    if (end != kToTheEnd)
        settledUpTo_ = end;
    return {};
}

Status PartWriter::finish(Durability durability)
{
    FileSystem& fileSystem = host_.fileSystem();
    // The last transfers, too, reach the disk and leave the cache: waiting for them costs
    // a few milliseconds, never a whole part.
    QUORVEL_TRY(settleUpTo(kToTheEnd));
    if (durability == Durability::now) {
        if (auto synced = fileSystem.sync(part_); !synced)
            return messages::partNotSaved(synced.error().on(CopySide::target), name_);
    }
    if (auto closed = fileSystem.close(part_); !closed)
        return messages::partNotSaved(closed.error().on(CopySide::target), name_);
    if (alsoCheck_)
        return alsoCheck_();
    return {};
}

void PartWriter::abandon()
{
    // Its bytes are about to go with it: how the close went changes nothing.
    part_ = File();
}

Result<File> PartWriter::handOver()
{
    QUORVEL_TRY(settleUpTo(kToTheEnd));
    return std::move(part_);
}

Error PartWriter::chunkError(const Error& error) const
{
    if (error.side() == CopySide::source)
        return messages::inputNotRead(error, name_);
    return messages::partNotWritten(error.on(CopySide::target), name_);
}

}  // namespace quorvel
