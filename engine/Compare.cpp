#include "JobDescription.h"

#include "Cancellation.h"
#include "JobHost.h"
#include "OutputFolder.h"
#include "OutputLayout.h"
#include "SideBySideRead.h"
#include "SplitFolder.h"
#include "UserMessages.h"
#include "platform/CopyThroughBuffer.h"
#include "platform/QuotedName.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quorvel {
namespace {

constexpr const char* kPartsMatch = "The parts match the file.";

// The comparison's own sentences. Offsets count from the start of the part, and from the
// start of the file in brackets.
std::string partMissing(const std::string& partName, const std::string& folderPath)
{
    return "Part " + partName + " is missing from " + quotedName(folderPath) +
           ", so the parts do not match the file.";
}

std::string partOfOtherLength(const std::string& partName, uint64_t length, uint64_t expected)
{
    return "Part " + partName + " is " + std::to_string(length) + " bytes long, and the file's " +
           std::to_string(expected) + ", so the parts do not match the file.";
}

std::string partPastTheEnd(const std::string& partName, const std::string& lastPart)
{
    return "Part " + partName + " follows part " + lastPart +
           ", where the file ends, so the parts do not match the file.";
}

std::string partDiffers(const std::string& partName, uint64_t offset, uint64_t fileOffset)
{
    return "Part " + partName + " differs from the file at offset " + std::to_string(offset) +
           " of the part (byte " + std::to_string(fileOffset) + " of the file).";
}

// Wraps the error instead of making a partsDiffer failure: a part that could not be read says
// nothing about whether its bytes match.
Error partNotRead(const Error& error, const std::string& partName)
{
    return error.withUserMessage("Part " + partName +
                                 " could not be read to compare it: " + error.reason() + ".");
}

// A part that openParts has opened and measured. It owns the open file, so the parts stay open
// until compareJob drops the list.
struct ComparedPart {
    int64_t index = 0;
    File file;
    // Where its bytes start in the compared file.
    uint64_t offset = 0;
    // Equal to both the part's measured size and the span of the file it stands for; 0 is possible
    // for the last part.
    uint64_t length = 0;
};

// Opens every part the file's length calls for, each of the length it must have, before
// a byte is compared: a part missing or cut short is told at once, not after the parts
// before it have been read.
JobResult<std::vector<ComparedPart>> openParts(JobContext& host, const std::string& folderPath,
                                               const File& folder, uint64_t fileLength)
{
    FileSystem& fileSystem = host.fileSystem();
    const uint64_t splitSize = host.splitSize();
    const auto last = static_cast<int64_t>(fileLength / splitSize);
    std::vector<ComparedPart> parts;
    for (int64_t index = 0; index <= last; ++index) {
        const std::string name = partName(index);
        auto opened = fileSystem.openIn(folder, name, OpenMode::read);
        if (!opened && opened.error().code() == ENOENT)
            return JobFailure::status(partMissing(name, folderPath), JobEnd::partsDiffer);
        if (!opened)
            return partNotRead(opened.error(), name);
        auto info = fileSystem.infoOf(*opened);
        if (!info)
            return partNotRead(info.error(), name);
        const uint64_t offset = static_cast<uint64_t>(index) * splitSize;
        const uint64_t expected = std::min(splitSize, fileLength - offset);
        if (info->size != expected)
            return JobFailure::status(partOfOtherLength(name, info->size, expected),
                                      JobEnd::partsDiffer);
        parts.push_back({index, std::move(*opened), offset, expected});
    }
    const std::string next = partName(last + 1);
    if (auto extra = fileSystem.openIn(folder, next, OpenMode::read); extra)
        return JobFailure::status(partPastTheEnd(next, partName(last)), JobEnd::partsDiffer);
    return parts;
}

std::string heldFileOfOtherLength(uint64_t length, uint64_t expected)
{
    return "The parts hold a file of " + std::to_string(expected) + " bytes, and the file is " +
           std::to_string(length) + " bytes long, so the parts do not match the file.";
}

// A split or a join in place that stopped holds the file by the folder rule, as a join would
// put it back: the pieces of the parts the rule names, each opened before a byte is compared.
JobResult<std::vector<ComparedPart>> openPieces(JobContext& host, const SplitFolder& held,
                                                const File& folder, uint64_t fileLength)
{
    if (held.fileLength != fileLength)
        return JobFailure::status(heldFileOfOtherLength(fileLength, held.fileLength),
                                  JobEnd::partsDiffer);
    std::vector<ComparedPart> parts;
    uint64_t offset = 0;
    for (const SplitPiece& piece : held.pieces) {
        const std::string name = partName(piece.index);
        auto opened = host.fileSystem().openIn(folder, name, OpenMode::read);
        if (!opened && opened.error().code() == ENOENT)
            return JobFailure::status(partMissing(name, held.path), JobEnd::partsDiffer);
        if (!opened)
            return partNotRead(opened.error(), name);
        parts.push_back({piece.index, std::move(*opened), offset, piece.length});
        offset += piece.length;
    }
    return parts;
}

// Compares one part with its bytes of the file, both read from the medium at once.
JobStatus comparePart(JobContext& host, File& file, ComparedPart& part, std::span<char> buffer,
                      int64_t& done)
{
    const std::string name = partName(part.index);
    SideBySideRead reader(host, buffer);
    if (!reader.hasBuffer())
        return partNotRead(Error::fromErrno("allocate compare buffers", part.file.path(), ENOMEM),
                           name);
    host.fileSystem().adviseSequential(part.file);
    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(part.length));
    host.partProgressValue().setCompletedUnitCount(0);
    for (uint64_t at = 0; at < part.length;) {
        QUORVEL_TRY(checkCancellation(host, part.file.path()));
        const size_t step = reader.stepFor(part.length - at);
        const SideBySideRead::Step read = reader.read(file, part.offset + at, part.file, at, step);
        if (!read.first)
            return messages::inputNotRead(read.first.error(), name);
        if (!read.second)
            return partNotRead(read.second.error(), name);
        if (const std::optional<uint64_t> differs = read.firstDifference()) {
            return JobFailure::status(partDiffers(name, at + *differs, part.offset + at + *differs),
                                      JobEnd::partsDiffer);
        }
        at += step;
        done += static_cast<int64_t>(step);
        host.partProgressValue().setCompletedUnitCount(static_cast<int64_t>(at));
        host.nspProgressValue().setCompletedUnitCount(done);
    }
    return {};
}

// Reads the folder's parts and the compared file side by side, past the page cache, and
// writes nothing. Completes when every byte is the same; fails naming the first part and
// offset that differ, or the part that is missing or of the wrong length.
JobStatus compareJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    FileSystem& fileSystem = host->fileSystem();
    auto file = fileSystem.open(request.givenFile, OpenMode::read);
    if (!file)
        return messages::inputNotOpened(file.error());
    auto info = fileSystem.infoOf(*file);
    if (!info)
        return messages::inputNotMeasured(info.error());
    // A folder opens for reading too, and reads as nothing.
    if (info->kind != ItemKind::regularFile)
        return messages::inputNotOpened(
            Error::fromCheck("open", file->path(), "not a regular file"));
    const uint64_t fileLength = info->size;
    auto folder = fileSystem.open(request.path, OpenMode::folderOrLinkToOne);
    if (!folder)
        return messages::folderNotRead(folder.error(), FolderJob::other);
    // A folder another job holds changes under the reads, and is not stopped but running.
    QUORVEL_TRY(lockInput(*host, *folder));
    // Only a stopped split or join is read by the rule; any other folder is compared part
    // by part, and its first part that differs from the file is named.
    auto held = readSplitFolder(fileSystem, request.path, host->splitSize());
    const bool stopped = held && held->state == SplitFolderState::interrupted;
    if (stopped)
        host->printLine(messages::folderHolds(held->path, held->description()));
    host->printLine("Comparing " + quotedName(request.path) + " with " +
                    quotedName(request.givenFile) + "...\n");
    auto parts = stopped ? openPieces(*host, *held, *folder, fileLength)
                         : openParts(*host, request.path, *folder, fileLength);
    if (!parts)
        return std::move(parts).error();
    host->nspProgressValue().setTotalUnitCount(static_cast<int64_t>(fileLength));
    host->nspProgressValue().setCompletedUnitCount(0);
    fileSystem.adviseSequential(*file);
    // One buffer for the whole job, of the size a copy's, for its two reads at a time.
    const AlignedBuffer buffer(kTransferBufferSize);
    int64_t done = 0;
    for (ComparedPart& part : *parts) {
        host->setCurrentPart(part.index + 1, static_cast<int64_t>(parts->size()));
        QUORVEL_TRY(comparePart(*host, *file, part, {buffer.data(), buffer.size()}, done));
    }
    return {};
}

}  // namespace

const JobDescription& compareDescription()
{
    static const JobDescription job{
        .kind = JobKind::compare,
        .takesFolder = true,
        .writesNothing = true,
        .completedAs = CompletedAs::message,
        .completedMessage = kPartsMatch,
        .run = &compareJob,
    };
    return job;
}

}  // namespace quorvel
