#include "SplitACopy.h"

#include "FileServices.h"
#include "JobFailure.h"
#include "Messages.h"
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
    // Created or emptied: a part always holds exactly its own bytes, even where an older
    // file of the same name survived.
    auto opened = run.fileSystem.open(partPath(run.outputFolder, partNumber - 1),
                                      OpenMode::createTruncate);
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

// The parts are only worth "NSP split completed!" once they and their names survive a
// power cut.
JobStatus syncOutput(CopyRun& run)
{
    for (int64_t index = 0; index < run.partCount; ++index) {
        const std::string name = partName(index);
        auto opened = run.fileSystem.open(partPath(run.outputFolder, index), OpenMode::writeExisting);
        if (!opened)
            return messages::partNotSaved(opened.error(), name);
        if (auto synced = run.fileSystem.sync(*opened); !synced)
            return messages::partNotSaved(synced.error(), name);
        if (auto closed = run.fileSystem.close(*opened); !closed)
            return messages::partNotSaved(closed.error(), name);
    }
    for (const std::string& folder : {run.outputFolder, parentFolder(run.outputFolder)}) {
        if (auto synced = run.fileSystem.syncDirectory(folder); !synced)
            return messages::outputFolderNotSaved(synced.error());
    }
    return {};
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

    auto folder = prepareOutputFolder(host, run.path);
    if (!folder)
        return folder.error();
    run.outputFolder = std::move(*folder);

    auto opened = run.fileSystem.open(run.path, OpenMode::read);
    if (!opened)
        return messages::inputNotOpened(opened.error());
    run.input = std::move(*opened);
    run.fileSystem.adviseSequential(run.input);

    for (int64_t partNumber = 1; partNumber <= run.partCount; ++partNumber)
        QUORVEL_TRY(writeCopyPart(run, partNumber));

    // The parts hold the file as it was measured; a file that changed meanwhile would make
    // them a snapshot of something that no longer exists.
    auto length = run.fileSystem.lengthOf(run.input);
    if (!length)
        return messages::inputNotMeasured(length.error());
    if (*length != run.size) {
        return messages::inputChanged(Error::fromCheck(
            "split", run.path,
            "length changed from " + std::to_string(run.size) + " to " + std::to_string(*length) +
                " bytes during the split"));
    }
    if (auto closed = run.fileSystem.close(run.input); !closed)
        return messages::inputNotClosed(closed.error());
    return syncOutput(run);
}

}  // namespace

void runSplitACopy(const std::string& path, std::shared_ptr<JobHost> host)
{
    CopyRun run(host, path);
    finishJob(host, splitACopy(run));
}

}  // namespace quorvel
