/*
 * Fills part files from an input and brings them to stable storage. A part's bytes arrive either
 * through one clonePart call on an empty part or through successive copyChunkIntoPart calls, and
 * both advance the caller's counters and the host's progress objects. The part then ends in
 * finishPart, or in closePart with syncClosedPart later, when the sync is put off.
 */
#include "PartTransfer.h"

namespace quorvel {
namespace {

// Write-back is started every 8 MiB, so that dirty pages never pile up and the sync of a
// part finds little left: the copy never waits for a whole part to reach the disk.
constexpr uint64_t kWriteBackStride = 8ull << 20;

Error chunkError(const Error& error, const File& input, const PartFile& part)
{
    // The path in the error tells the two sides of a copy apart: the input's path means a failed
    // read, and anything else is charged to the part.
    if (error.path() == input.path())
        return error.withUserMessage("The file could not be read for part " + part.name + ": " +
                                     error.reason() + ".");
    return error.withUserMessage("Part " + part.name + " could not be written: " + error.reason() +
                                 ".");
}

void recordProgress(JobHost& host, uint64_t bytes, int64_t& partCounter, int64_t& jobCounter)
{
    partCounter += static_cast<int64_t>(bytes);
    jobCounter += static_cast<int64_t>(bytes);
    host.partProgressValue().setCompletedUnitCount(partCounter);
    host.nspProgressValue().setCompletedUnitCount(jobCounter);
}

Error notSaved(const Error& error, const std::string& name)
{
    return error.withUserMessage("Part " + name + " could not be saved: " + error.reason() + ".");
}

}  // namespace

Status copyChunkIntoPart(JobHost& host, File& input, uint64_t inputOffset, PartFile& part,
                         uint64_t length, int64_t& partCounter, int64_t& jobCounter)
{
    FileSystem& fileSystem = host.fileSystem();
    // The part counter doubles as the write position, so the caller must set it to 0 for each new
    // part and leave it alone between chunks.
    const uint64_t partOffset = static_cast<uint64_t>(partCounter);
    auto moved = fileSystem.copyRange(input, inputOffset, part.file, partOffset, length);
    if (!moved)
        return chunkError(moved.error(), input, part);
    // A short count is an error even though some bytes were moved; the counters stay at the
    // chunk's start.
    if (*moved != length) {
        return Error::fromCheck(
            "read", input.path(),
            "end of file at offset " + std::to_string(inputOffset + *moved) + ", expected " +
                std::to_string(length - *moved) + " more bytes",
            "The file became shorter while part " + part.name +
                " was being written, so the split was stopped.");
    }
    recordProgress(host, length, partCounter, jobCounter);

    const uint64_t written = partOffset + length;
    // With 4 MiB chunks, the first leaves 4 MiB pending and starts nothing; the second reaches 8
    // MiB, starts write-back for bytes 0 to 8 MiB and moves the mark there.
    if (written - part.writeBackStart >= kWriteBackStride) {
        if (auto started = fileSystem.startWriteBack(part.file, part.writeBackStart,
                                                     written - part.writeBackStart);
            !started)
            return chunkError(started.error(), input, part);
        part.writeBackStart = written;
    }
    return {};
}

Result<bool> clonePart(JobHost& host, File& input, uint64_t inputOffset, PartFile& part,
                       uint64_t length, int64_t& partCounter, int64_t& jobCounter,
                       bool& cloneRefused)
{
    if (cloneRefused || length == 0)
        return false;
    auto cloned = host.fileSystem().cloneRange(input, inputOffset, part.file, 0, length);
    if (!cloned)
        return chunkError(cloned.error(), input, part);
    // Only this outcome lets the caller fall back to copying; a clone that fails with an error
    // ends in that error.
    if (*cloned == CloneOutcome::unsupported) {
        cloneRefused = true;
        return false;
    }
    recordProgress(host, length, partCounter, jobCounter);
    // Puts the mark at the part's end, so that a later closePart does not start again from offset
    // 0.
    part.writeBackStart = length;
    return true;
}

Status finishPart(FileSystem& fileSystem, PartFile& part)
{
    // The sync needs the open file, so it comes before the close. If it fails, the part is
    // returned still open.
    if (auto synced = fileSystem.sync(part.file); !synced)
        return notSaved(synced.error(), part.name);
    if (auto closed = fileSystem.close(part.file); !closed)
        return notSaved(closed.error(), part.name);
    return {};
}

// No sync happens here, so success does not mean that the data is durable; that takes a later
// syncClosedPart.
Status closePart(FileSystem& fileSystem, PartFile& part)
{
    // Length 0 reaches to the end of the file.
    if (auto started = fileSystem.startWriteBack(part.file, part.writeBackStart, 0); !started)
        return notSaved(started.error(), part.name);
    if (auto closed = fileSystem.close(part.file); !closed)
        return notSaved(closed.error(), part.name);
    return {};
}

Status syncClosedPart(FileSystem& fileSystem, const std::string& path, const std::string& name)
{
    auto opened = fileSystem.open(path, OpenMode::writeExisting);
    if (!opened)
        return notSaved(opened.error(), name);
    // A sync covers the file's data whichever descriptor wrote it, so a newly opened one is
    // enough. The write-back mark stays 0, which finishPart does not read.
    PartFile part{std::move(*opened), name};
    return finishPart(fileSystem, part);
}

}  // namespace quorvel
