#include "SplitACopy.h"

#include "Cancellation.h"
#include "FileServices.h"
#include "JobFailure.h"
#include "Messages.h"
#include "OutputFolder.h"
#include "OutputLayout.h"
#include "PartWriter.h"
#include "StatusPosts.h"
#include "UserMessages.h"

#include <algorithm>

namespace quorvel {
namespace {

// One run of the job: the dropped file, read once from its first byte to its last
// across all parts, and the writer that carries the counters from part to part.
struct CopyRun {
    CopyRun(std::shared_ptr<JobHost> jobHost, std::string filePath)
        : host(std::move(jobHost)), fileSystem(host->fileSystem()), path(std::move(filePath)),
          writer(*host)
    {
    }

    std::shared_ptr<JobHost> host;
    FileSystem& fileSystem;
    std::string path;
    uint64_t size = 0;
    int64_t partCount = 0;
    std::string outputFolder;
    // Where the parts are written until every one of them is durable.
    HeldFolder unfinished;
    File input;
    // The stream's position: where the next part's bytes start.
    uint64_t position = 0;
    PartWriter writer;
};

// Writes part `partNumber` (counting from 1), taking its bytes from the stream.
JobStatus writeCopyPart(CopyRun& run, int64_t partNumber)
{
    JobHost& host = *run.host;
    postWritingPart(run.host, partNumber, run.partCount);

    const std::string name = partName(partNumber - 1);
    // Always a new file in the job's own folder: an entry that appeared there meanwhile
    // ends the job instead of being written through.
    auto opened = run.fileSystem.createFileIn(run.unfinished.folder, name);
    if (!opened)
        return messages::partNotCreated(opened.error(), name);
    run.writer.begin(std::move(*opened), name);

    const uint64_t partLength = std::min(run.size - run.position, host.splitSize());
    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(partLength));
    QUORVEL_TRY(run.writer.append(run.input, run.position, partLength));
    run.position += partLength;

    // Synced with the others at the end: a sync here would stop the copy until the disk
    // has caught up with the whole part (benchmark: 1.46 x split+sync, against 1.02 x).
    QUORVEL_TRY(run.writer.finish(PartWriter::Durability::later));
    host.printLine("Part " + std::to_string(partNumber) + " completed");
    return {};
}

// The length part `index` must have.
uint64_t partLengthAt(const CopyRun& run, int64_t index)
{
    const uint64_t start = static_cast<uint64_t>(index) * run.host->splitSize();
    return std::min(run.size - start, run.host->splitSize());
}

// The parts are only worth "NSP split completed!" once they and their names survive a
// power cut, each holds exactly what was written to it, and the folder is published
// under its final name.
JobStatus syncOutput(CopyRun& run)
{
    FileSystem& fileSystem = run.fileSystem;
    for (int64_t index = 0; index < run.partCount; ++index) {
        const std::string name = partName(index);
        auto opened = fileSystem.openIn(run.unfinished.folder, name, OpenMode::writeExisting);
        if (!opened)
            return messages::partNotSaved(opened.error(), name);
        auto info = fileSystem.infoOf(*opened);
        if (!info)
            return messages::partNotSaved(info.error(), name);
        if (info->size != partLengthAt(run, index)) {
            return messages::partChanged(
                Error::fromCheck("check", opened->path(),
                                 "length is " + std::to_string(info->size) + " bytes, " +
                                     std::to_string(partLengthAt(run, index)) + " were written"),
                name);
        }
        if (auto synced = fileSystem.sync(*opened); !synced)
            return messages::partNotSaved(synced.error(), name);
        if (auto closed = fileSystem.close(*opened); !closed)
            return messages::partNotSaved(closed.error(), name);
    }
    if (auto synced = fileSystem.syncFolder(run.unfinished.folder); !synced)
        return messages::outputFolderNotSaved(synced.error());
    QUORVEL_TRY(checkStillInPlace(*run.host, run.unfinished));
    QUORVEL_TRY(checkCancellation(*run.host, run.unfinished.path));
    if (auto published = fileSystem.moveItemNoReplace(run.unfinished.path, run.outputFolder);
        !published)
        return messages::outputFolderNotPublished(published.error(), run.unfinished.path);
    if (auto synced = fileSystem.syncDirectory(parentFolder(run.outputFolder)); !synced)
        return messages::outputFolderNotSaved(synced.error());
    return {};
}

// A cancelled copy leaves nothing behind but the file as it was.
JobFailure cancelled(CopyRun& run)
{
    if (auto removed = run.fileSystem.removeItem(run.unfinished.path); !removed)
        return messages::cancelledCopyNotRemoved(removed.error());
    return JobFailure::status(messages::kCopyCancelled);
}

JobStatus splitACopy(CopyRun& run)
{
    JobHost& host = *run.host;
    const uint64_t splitSize = host.splitSize();

    run.size = sizeOfFile(host, run.path);
    host.printLine(std::to_string(run.size));
    host.nspProgressValue().setCompletedUnitCount(0);
    host.partProgressValue().setCompletedUnitCount(0);

    auto freeSpace = freeDiskSpace(host, run.path);
    if (!freeSpace) {
        host.printLine(messages::kFreeSpaceFailed);
        return freeSpace.error();
    }
    host.printLine("free space: " + std::to_string(*freeSpace));
    host.printLine(messages::kCalculating);

    if (run.size < splitSize)
        return JobFailure::status(messages::kUnderSplitSize);
    if (static_cast<unsigned __int128>(*freeSpace) < 2 * static_cast<unsigned __int128>(run.size))
        return JobFailure::status(messages::kNotEnoughFreeSpace);

    run.partCount = static_cast<int64_t>(run.size / splitSize) + 1;
    host.printLine("Splitting NSP into " + std::to_string(run.partCount) + " parts...\n");

    // The input is held and locked before anything is removed or made, so that no other
    // job can move or cut it while its parts are written.
    auto opened = run.fileSystem.open(run.path, OpenMode::read);
    if (!opened)
        return messages::inputNotOpened(opened.error());
    run.input = std::move(*opened);
    QUORVEL_TRY(lockInput(host, run.input));

    run.outputFolder = outputFolderPath(run.path);
    auto folder = prepareOutputFolder(host, run.path, FolderUse::unfinished);
    if (!folder)
        return std::move(folder).error();
    run.unfinished = std::move(*folder);
    run.fileSystem.adviseSequential(run.input);

    for (int64_t partNumber = 1; partNumber <= run.partCount; ++partNumber) {
        auto written = writeCopyPart(run, partNumber);
        if (!written) {
            const Error* error = written.error().error();
            if (error && isCancellation(*error))
                return cancelled(run);
            return written;
        }
    }

    // The parts hold the file as it was measured; a file that changed meanwhile would make
    // them a snapshot of something that no longer exists.
    auto length = run.fileSystem.lengthOf(run.input);
    if (!length)
        return messages::inputNotMeasured(length.error());
    if (*length != run.size) {
        return messages::inputChanged(
            Error::fromCheck("split", run.path,
                             "length changed from " + std::to_string(run.size) + " to " +
                                 std::to_string(*length) + " bytes during the split"));
    }
    if (auto synced = syncOutput(run); !synced) {
        const Error* error = synced.error().error();
        if (error && isCancellation(*error))
            return cancelled(run);
        return synced;
    }
    // Closed last: its lock keeps other jobs off the file until the parts are published.
    if (auto closed = run.fileSystem.close(run.input); !closed)
        return messages::inputNotClosed(closed.error());
    return {};
}

}  // namespace

void runSplitACopy(const std::string& path, std::shared_ptr<JobHost> host)
{
    CopyRun run(host, path);
    finishJob(host, splitACopy(run));
}

}  // namespace quorvel
