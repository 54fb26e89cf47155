#include "JobDescription.h"

#include "ArchiveAttribute.h"
#include "Cancellation.h"
#include "DestinationFolder.h"
#include "FileServices.h"
#include "InputChange.h"
#include "ItemRemoval.h"
#include "JobFailure.h"
#include "JobHost.h"
#include "Messages.h"
#include "NoReplaceMove.h"
#include "OutputFolder.h"
#include "OutputLayout.h"
#include "PartWriter.h"
#include "PartsReadBack.h"
#include "StatusPosts.h"
#include "UserMessages.h"
#include "platform/FolderSync.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace quorvel {
namespace {

// One run of the job: the dropped file, read once from its first byte to its last
// across all parts, and the writer that carries the counters from part to part.
struct CopyRun {
    CopyRun(std::shared_ptr<JobHost> jobHost, const JobRequest& request)
        : host(std::move(jobHost)), fileSystem(host->fileSystem()), path(request.path),
          requested(request), writer(*host)
    {
    }

    std::shared_ptr<JobHost> host;
    FileSystem& fileSystem;
    std::string path;
    // The destination folder, and whether the parts are read back.
    JobRequest requested;
    // The folder the user chose, once it was found to be one.
    std::optional<DestinationFolder> destination;
    uint64_t size = 0;
    int64_t partCount = 0;
    std::string outputFolder;
    // Where the parts are written until every one of them is durable.
    HeldFolder unfinished;
    File input;
    // The input as it was opened: every part and the end compare it with that.
    FileInfo inputAsRead;
    // The stream's position: where the next part's bytes start.
    uint64_t position = 0;
    PartWriter writer;
    // The file once more, for the read-back beside the copy, until that begins: a
    // descriptor of its own, whose direct reads never change how the copy's descriptor reads.
    File besideInput;
    // The folder has its final name: what fails after that removes nothing.
    bool published = false;
    // With verify, until the last part is read back. Last, so that the read-back has
    // returned before anything it reads goes.
    std::optional<PartsReadBack> readBack;
};

Error destinationMissing(const CopyRun& run)
{
    return Error::fromCheck("check", run.destination->path,
                            "removed or unmounted since the split began");
}

// The destination is checked before each part, at each write-back within it and before a
// part is told done: a card pulled, or a volume unmounted lazily, would otherwise take the
// writes into a volume no one can reach.
Status checkDestinationIsThere(CopyRun& run)
{
    if (!run.destination || isStillThere(*run.host, *run.destination))
        return {};
    return destinationMissing(run);
}

// The parts hold the file as it was opened; a file that changed meanwhile, even to the
// same length, would make them a mix of what it was and what it is.
JobStatus checkInputUnchanged(CopyRun& run)
{
    auto unchanged = checkUnchanged(run.path, run.inputAsRead, run.fileSystem.infoOf(run.input));
    if (unchanged)
        return {};
    if (unchanged.error().code() != 0)
        return messages::inputNotMeasured(unchanged.error());
    return messages::inputChanged(unchanged.error());
}

// Tells part `number` verified, once it read back equal.
JobStatus toldVerified(CopyRun& run, int64_t number, const Status& readBack)
{
    QUORVEL_TRY(readBack);
    // A volume detached lazily still reads back what went into it.
    QUORVEL_TRY(checkDestinationIsThere(run));
    run.host->printLine("Part " + std::to_string(number) + " verified");
    return {};
}

// The part before, read back beside the copy of this one: told verified, and finished, in
// the order of the parts. Its read-back has returned: this part's has started.
JobStatus collectReadBackBefore(CopyRun& run)
{
    auto before = run.readBack->takePartBefore();
    if (!before)
        return {};
    QUORVEL_TRY(toldVerified(run, before->number, before->readBack));
    run.host->partFinished(partName(before->number - 1), before->length);
    return {};
}

// The last part's read-back, which the job has nothing left to do but wait for: the part
// ring follows it meanwhile. The half of the buffer it had is given back.
JobStatus collectLastReadBack(CopyRun& run)
{
    auto last = run.readBack->lastPart(run.host->partProgressValue());
    run.readBack.reset();
    return toldVerified(run, last.number, last.readBack);
}

// Ends the read-back beside the copy for a job that failed: it is stopped and has
// returned before anything is removed. Answers the first failure of a part read back, in
// the order of the parts; a cancel only where none failed.
Status endReadBackBeside(CopyRun& run)
{
    if (!run.readBack)
        return {};
    Status ended = run.readBack->end();
    run.readBack.reset();
    return ended;
}

// Writes part `partNumber` (counting from 1), taking its bytes from the stream.
JobStatus writeCopyPart(CopyRun& run, int64_t partNumber)
{
    JobHost& host = *run.host;
    postWritingPart(run.host, partNumber, run.partCount);
    host.setCurrentPart(partNumber, run.partCount);

    const std::string name = partName(partNumber - 1);
    // Always a new file in the job's own folder: an entry that appeared there meanwhile
    // ends the job instead of being written through.
    auto opened = run.fileSystem.createFileIn(run.unfinished.folder, name);
    if (!opened)
        return messages::partNotCreated(opened.error(), name);
    const uint64_t partLength = std::min(run.size - run.position, host.splitSize());
    if (run.requested.verify)
        QUORVEL_TRY(run.readBack->beginPart(*opened, partNumber, run.position, partLength));
    run.writer.begin(std::move(*opened), name);

    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(partLength));
    QUORVEL_TRY(run.writer.append(run.input, run.position, partLength));
    run.position += partLength;

    // Synced with the others at the end: a sync here would stop the copy until the disk
    // has caught up with the whole part (benchmark: 1.46 x split+sync, against 1.02 x).
    QUORVEL_TRY(run.writer.finish(PartWriter::Durability::later));
    QUORVEL_TRY(checkInputUnchanged(run));
    host.printLine("Part " + std::to_string(partNumber) + " completed");
    if (run.requested.verify) {
        const bool last = partNumber == run.partCount;
        // Once the last part is written, what is left is reading back: told before its
        // rest is handed to the read-back, which may take it at once.
        if (last)
            host.setVerifyingPart(partNumber);
        QUORVEL_TRY(run.readBack->handWholePart());
        QUORVEL_TRY(collectReadBackBefore(run));
        if (!last) {
            run.readBack->goOn();
            return {};
        }
        QUORVEL_TRY(collectLastReadBack(run));
    }
    host.partFinished(name, partLength);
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
    // Set while the folder still has its unfinished name, so that it is never seen under
    // its final name without it.
    markForCardReaders(*run.host, run.unfinished.folder, run.outputFolder,
                       run.destination ? std::optional(run.destination->kind) : std::nullopt);
    if (auto published = moveItemNoReplace(fileSystem, run.unfinished.path, run.outputFolder);
        !published)
        return JobFailure(
                   messages::outputFolderNotPublished(published.error(), run.unfinished.path))
            .leaving(run.unfinished.path);
    run.published = true;
    if (auto synced = syncFolderAt(fileSystem, parentFolder(run.outputFolder)); !synced)
        return messages::outputFolderNotSaved(synced.error());
    // A card pulled after the last write took the syncs and the rename with it.
    QUORVEL_TRY(checkDestinationIsThere(run));
    return {};
}

// Removes what only the job wrote, where its folder is still the one it made: the part
// is closed first, since a FUSE daemon would keep it, removed while open, as a hidden
// entry. Answers what was left, empty when nothing was.
Result<std::string> removeUnfinished(CopyRun& run)
{
    run.writer.abandon();
    if (auto inPlace = checkStillInPlace(*run.host, run.unfinished); !inPlace) {
        auto now = run.fileSystem.currentPathOf(run.unfinished.folder);
        return now ? *now : run.unfinished.path;
    }
    if (auto removed = removeItem(run.fileSystem, run.unfinished.path); !removed)
        return removed.error();
    return std::string();
}

// A cancelled copy leaves nothing behind but the file as it was.
JobFailure cancelled(CopyRun& run)
{
    auto left = removeUnfinished(run);
    if (!left) {
        return JobFailure(messages::cancelledCopyNotRemoved(left.error()))
            .because(JobEnd::cancelled)
            .leaving(run.unfinished.path);
    }
    if (!left->empty())
        return JobFailure::status(messages::kCopyCancelled, JobEnd::cancelled).leaving(*left);
    return JobFailure::status(messages::kCopyCancelled, JobEnd::cancelled);
}

// A failure while the parts are written or saved leaves, as a cancel does, nothing of the
// job's own behind where the destination can still be reached; a destination that is gone
// explains every failure it caused, and what was left there is named.
JobFailure failedWhileWriting(CopyRun& run, JobFailure failure)
{
    // A read-back that failed beside the copy is what stopped it; one still going is
    // stopped, and must have returned before anything is removed.
    if (auto readBack = endReadBackBeside(run); !readBack && !isCancellation(readBack.error()))
        failure = std::move(readBack).error();
    const Error* error = failure.error();
    if (error && isCancellation(*error))
        return cancelled(run);
    // A FUSE driver that died answers ENOTCONN (ECONNABORTED to a write its end tore
    // down), while its root may still look as it was for as long as the kernel caches it.
    const bool driverGone = error && (error->code() == ENOTCONN || error->code() == ENODEV ||
                                      error->code() == ECONNABORTED);
    if (run.destination && (driverGone || !isStillThere(*run.host, *run.destination))) {
        run.writer.abandon();
        return JobFailure(messages::destinationGone(error ? *error : destinationMissing(run),
                                                    run.destination->path))
            .because(JobEnd::destination)
            .leaving(run.unfinished.path);
    }
    // Whole parts that only lack their folder's name are the user's to take.
    if (!failure.leftBehind().empty())
        return failure;
    auto left = removeUnfinished(run);
    if (!left) {
        run.host->printLine(messages::unfinishedNotRemoved(run.unfinished.path, left.error()));
        return std::move(failure).leaving(run.unfinished.path);
    }
    if (!left->empty())
        return std::move(failure).leaving(*left);
    run.host->printLine(messages::unfinishedRemoved(run.unfinished.path));
    return failure;
}

// The free-space and name rules of the folder the output folder goes into, applied before
// anything is written. `freeSpace` is empty where the volume tells none.
JobStatus checkOutputFits(CopyRun& run, std::optional<uint64_t> freeSpace, uint64_t freed)
{
    if (!run.destination) {
        if (freeSpace && static_cast<unsigned __int128>(*freeSpace) + freed <
                             2 * static_cast<unsigned __int128>(run.size))
            return JobFailure::status(messages::kNotEnoughFreeSpace, JobEnd::lowSpace)
                .withSpace({SpaceAt::besideTheFile, parentFolder(run.path), 2 * run.size,
                            *freeSpace, freed, true});
        return {};
    }
    // The old output folder and a leftover unfinished one are removed before the parts are
    // written. Beside the file neither can hold it; in a chosen folder either may.
    const std::string& output = run.outputFolder;
    for (const std::string& folder :
         {output, unfinishedFolderPath(output, kindAround(run.fileSystem, output))}) {
        if (liesWithin(run.fileSystem, run.path, folder))
            return JobFailure::status(messages::fileInOutputFolder(run.path, folder));
    }
    // Beside the file the folder's name is the file's with "_split.nsp" for ".nsp", valid
    // wherever the file is; a chosen folder may lie on a volume with stricter names. A
    // name it can never hold is told before the room it lacks.
    const uint64_t partSize = std::min(run.size, run.host->splitSize());
    probeLargestFile(*run.host, *run.destination, partSize);
    QUORVEL_TRY(
        checkVolumeTakes(*run.destination, output.substr(output.find_last_of('/') + 1), partSize));
    if (freeSpace)
        QUORVEL_TRY(
            checkRoomIn(*run.destination, run.size, run.host->splitSize(), *freeSpace, freed));
    return {};
}

// What preparing the output folder removes first, told, and counted as room the parts
// may take.
uint64_t tellFreedFirst(CopyRun& run)
{
    JobHost& host = *run.host;
    const FreedFirst removedFirst = freedByPreparing(host, run.outputFolder,
                                                     kindAround(run.fileSystem, run.outputFolder));
    if (removedFirst.oldParts > 0)
        host.printLine(messages::freedFirst(removedFirst.oldParts));
    if (removedFirst.fileInTheWay > 0)
        host.printLine(messages::fileInTheWayFreed(run.outputFolder, removedFirst.fileInTheWay));
    return removedFirst.total();
}

// What is told and checked before the file is opened: its size, the destination, the free
// space and what is freed first, and whether the parts fit where they go.
JobStatus checkBeforeSplitting(CopyRun& run)
{
    JobHost& host = *run.host;
    const uint64_t splitSize = host.splitSize();

    run.size = sizeOfFile(host, run.path);
    host.printLine(std::to_string(run.size));
    // The one measure of the file: the front ends take the whole job's total from here.
    host.nspProgressValue().setTotalUnitCount(static_cast<int64_t>(run.size));
    host.nspProgressValue().setCompletedUnitCount(0);
    host.partProgressValue().setCompletedUnitCount(0);

    if (!run.requested.destination.empty()) {
        auto destination = findDestination(host, run.requested.destination, run.path);
        if (!destination)
            return std::move(destination).error();
        run.destination = std::move(*destination);
    }
    auto freeSpace = run.destination ? freeDiskSpaceIn(host, run.destination->path)
                                     : freeDiskSpace(host, run.path);
    if (!freeSpace && !isFreeSpaceUntold(freeSpace.error())) {
        host.printLine(messages::kFreeSpaceFailed);
        return freeSpace.error();
    }
    host.printLine(freeSpaceLine(freeSpace));
    run.outputFolder = splitFolderOf(run.requested);
    const uint64_t freed = tellFreedFirst(run);
    host.printLine(messages::kCalculating);

    if (run.size < splitSize)
        return JobFailure::status(messages::kUnderSplitSize);
    QUORVEL_TRY(checkOutputFits(run, freeSpace ? std::optional<uint64_t>(*freeSpace) : std::nullopt,
                                freed));

    run.partCount = static_cast<int64_t>(run.size / splitSize) + 1;
    host.printLine("Splitting NSP into " + std::to_string(run.partCount) + " parts...\n");
    return {};
}

// The input is held and locked before anything is removed or made, so that no other job
// can move or cut it while its parts are written; it must still be the length measured.
JobStatus openInput(CopyRun& run)
{
    auto opened = run.fileSystem.open(run.path, OpenMode::read);
    if (!opened)
        return messages::inputNotOpened(opened.error());
    run.input = std::move(*opened);
    QUORVEL_TRY(lockInput(*run.host, run.input));
    auto asRead = run.fileSystem.infoOf(run.input);
    if (!asRead)
        return messages::inputNotMeasured(asRead.error());
    run.inputAsRead = *asRead;
    if (asRead->size != run.size) {
        return messages::inputChanged(
            Error::fromCheck("split", run.path,
                             "length changed from " + std::to_string(run.size) + " to " +
                                 std::to_string(asRead->size) + " bytes before the split began"));
    }
    // Opened before anything is made, so that a failure leaves nothing behind.
    if (run.requested.verify) {
        auto reopened = run.fileSystem.reopenToRead(run.input);
        if (!reopened)
            return messages::inputNotOpened(reopened.error());
        run.besideInput = std::move(*reopened);
    }
    return {};
}

// Makes the folder the parts are written into until they are all durable, and readies the
// writer and, with verify, the read-back beside it.
JobStatus beginWriting(CopyRun& run)
{
    auto folder = prepareOutputFolder(*run.host, run.outputFolder, FolderUse::unfinished);
    if (!folder)
        return std::move(folder).error();
    run.unfinished = std::move(*folder);
    run.fileSystem.adviseSequential(run.input);
    run.writer.alsoCheck([&run] { return checkDestinationIsThere(run); });
    if (run.requested.verify)
        run.readBack.emplace(*run.host, run.writer, std::move(run.besideInput), run.inputAsRead,
                             run.unfinished.folder);
    return {};
}

// Every part is written: the file must not have changed, the parts are saved and their
// folder published under its final name.
JobStatus saveAndPublish(CopyRun& run)
{
    // Also after the last part's read-back, the last read of the file.
    if (auto unchanged = checkInputUnchanged(run); !unchanged)
        return failedWhileWriting(run, std::move(unchanged).error());
    run.host->savingToDisk();
    if (auto synced = syncOutput(run); !synced) {
        if (run.published)
            return std::move(synced).error();
        return failedWhileWriting(run, std::move(synced).error());
    }
    // Closed last: its lock keeps other jobs off the file until the parts are published.
    if (auto closed = run.fileSystem.close(run.input); !closed)
        return messages::inputNotClosed(closed.error());
    return {};
}

JobStatus splitACopy(CopyRun& run)
{
    QUORVEL_TRY(checkBeforeSplitting(run));
    QUORVEL_TRY(openInput(run));
    QUORVEL_TRY(beginWriting(run));
    for (int64_t partNumber = 1; partNumber <= run.partCount; ++partNumber) {
        JobStatus written;
        if (auto there = checkDestinationIsThere(run); !there)
            written = std::move(there).error();
        else
            written = writeCopyPart(run, partNumber);
        if (!written)
            return failedWhileWriting(run, std::move(written).error());
    }
    return saveAndPublish(run);
}

// Writes every part of the file as a new file in the output folder, beside the file or in
// the request's destination, and leaves the file as it was.
JobStatus splitACopyJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    CopyRun run(host, request);
    return splitACopy(run);
}

}  // namespace

const JobDescription& splitACopyDescription()
{
    static const JobDescription job{
        .kind = JobKind::splitACopy,
        .completedAs = CompletedAs::split,
        .completedMessage = messages::kSplitCompleted,
        .run = &splitACopyJob,
    };
    return job;
}

}  // namespace quorvel
