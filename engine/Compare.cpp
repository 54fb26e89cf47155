#include "Jobs.h"

#include "Cancellation.h"
#include "OutputLayout.h"
#include "UserMessages.h"
#include "platform/CopyThroughBuffer.h"
#include "platform/QuotedName.h"
#include "platform/TaskThread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

namespace quorvel {
namespace {

struct ComparedPart {
    int64_t index = 0;
    File file;
    // Where its bytes start in the compared file.
    uint64_t offset = 0;
    uint64_t length = 0;
};

// Reads `bytes` from `file` at `offset`; a file that ends early is an error of its own.
Status readWhole(FileSystem& fileSystem, File& file, uint64_t offset, std::span<char> bytes)
{
    auto read = fileSystem.readAt(file, offset, bytes);
    if (!read)
        return read.error();
    if (*read != bytes.size())
        return Error::fromCheck("read", file.path(),
                                "end of file at offset " + std::to_string(offset + *read));
    return {};
}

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
            return JobFailure::status(messages::comparedPartMissing(name, folderPath),
                                      FailureKind::partsDiffer);
        if (!opened)
            return messages::comparedPartNotRead(opened.error(), name);
        auto length = fileSystem.lengthOf(*opened);
        if (!length)
            return messages::comparedPartNotRead(length.error(), name);
        const uint64_t offset = static_cast<uint64_t>(index) * splitSize;
        const uint64_t expected = std::min(splitSize, fileLength - offset);
        if (*length != expected)
            return JobFailure::status(messages::comparedPartLength(name, *length, expected),
                                      FailureKind::partsDiffer);
        parts.push_back({index, std::move(*opened), offset, expected});
    }
    const std::string next = partName(last + 1);
    if (auto extra = fileSystem.openIn(folder, next, OpenMode::read); extra)
        return JobFailure::status(messages::comparedPartExtra(next, partName(last)),
                                  FailureKind::partsDiffer);
    return parts;
}

// Compares one part with its bytes of the file, both read from the medium at once.
JobStatus comparePart(JobContext& host, File& file, ComparedPart& part, int64_t& done)
{
    FileSystem& fileSystem = host.fileSystem();
    const std::string name = partName(part.index);
    const std::span<char> buffer = threadTransferBuffer();
    if (buffer.empty())
        return messages::comparedPartNotRead(
            Error::fromErrno("allocate compare buffers", part.file.path(), ENOMEM), name);
    const uint64_t chunk = static_cast<uint64_t>(host.chunkSize());
    const uint64_t transfer = std::max<uint64_t>(
        chunk, std::min<uint64_t>(static_cast<uint64_t>(host.transferSize()), buffer.size() / 2) /
                   chunk * chunk);
    fileSystem.adviseSequential(part.file);
    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(part.length));
    host.partProgressValue().setCompletedUnitCount(0);
    TaskThread fileReader;
    for (uint64_t at = 0; at < part.length;) {
        QUORVEL_TRY(checkCancellation(host, part.file.path()));
        const size_t step = static_cast<size_t>(std::min(transfer, part.length - at));
        const std::span<char> fromFile = buffer.subspan(0, step);
        const std::span<char> fromPart = buffer.subspan(buffer.size() / 2, step);
        Status fileRead;
        fileReader.submit(
            [&] { fileRead = readWhole(fileSystem, file, part.offset + at, fromFile); });
        const Status partRead = readWhole(fileSystem, part.file, at, fromPart);
        fileReader.wait();
        if (!fileRead)
            return messages::inputNotRead(fileRead.error(), name);
        if (!partRead)
            return messages::comparedPartNotRead(partRead.error(), name);
        if (std::memcmp(fromFile.data(), fromPart.data(), step) != 0) {
            const auto differs =
                std::mismatch(fromFile.begin(), fromFile.end(), fromPart.begin()).first;
            const uint64_t offset = at + static_cast<uint64_t>(differs - fromFile.begin());
            return JobFailure::status(messages::comparedPartDiffers(name, offset,
                                                                    part.offset + offset),
                                      FailureKind::partsDiffer);
        }
        at += step;
        done += static_cast<int64_t>(step);
        host.partProgressValue().setCompletedUnitCount(static_cast<int64_t>(at));
        host.nspProgressValue().setCompletedUnitCount(done);
    }
    return {};
}

}  // namespace

JobStatus compareJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    FileSystem& fileSystem = host->fileSystem();
    auto file = fileSystem.open(request.comparedFile, OpenMode::read);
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
    auto folder = fileSystem.openDirectory(request.path);
    if (!folder)
        return messages::folderNotRead(folder.error(), FolderJob::compare);
    host->printLine("Comparing " + quotedName(request.path) + " with " +
                    quotedName(request.comparedFile) + "...\n");
    auto parts = openParts(*host, request.path, *folder, fileLength);
    if (!parts)
        return std::move(parts).error();
    host->nspProgressValue().setTotalUnitCount(static_cast<int64_t>(fileLength));
    host->nspProgressValue().setCompletedUnitCount(0);
    fileSystem.adviseSequential(*file);
    int64_t done = 0;
    for (ComparedPart& part : *parts) {
        host->setCurrentPart(part.index + 1, static_cast<int64_t>(parts->size()));
        QUORVEL_TRY(comparePart(*host, *file, part, done));
    }
    return {};
}

}  // namespace quorvel
