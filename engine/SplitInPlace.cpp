#include "SplitInPlace.h"

#include "Cancellation.h"
#include "FileServices.h"
#include "JobFailure.h"
#include "Messages.h"
#include "OutputFolder.h"
#include "OutputLayout.h"
#include "PartWriter.h"
#include "UserMessages.h"

#include <vector>

namespace quorvel {
namespace {

struct InPlaceRun {
    InPlaceRun(std::shared_ptr<JobHost> jobHost, std::string filePath)
        : host(std::move(jobHost)), fileSystem(host->fileSystem()), path(std::move(filePath)),
          writer(*host)
    {
    }

    // Where the file lies once it has been moved: the sentence every later failure ends with.
    std::string whereItIs() const
    {
        std::string text = "The file now lies in " + held.path + " as \"00\"";
        if (cutParts.empty())
            return text + ".";
        text += ", followed by the finished part";
        text += cutParts.size() > 1 ? "s" : "";
        for (size_t i = 0; i < cutParts.size(); ++i)
            text += (i == 0 ? " " : ", ") + partName(cutParts[cutParts.size() - 1 - i]);
        return text + ".";
    }

    std::shared_ptr<JobHost> host;
    FileSystem& fileSystem;
    std::string path;
    HeldFolder held;
    // The file, opened and locked before it is moved and held through the whole run.
    File movedFile;
    PartWriter writer;
    // The parts already cut off the moved file, the last part first.
    std::vector<int64_t> cutParts;
};

// Renames the file to "00" in the output folder, never replacing anything and never
// copying. Prints "Unable to move and rename NSP" when that is refused, and takes back
// the empty folder it made.
JobStatus moveIntoOutputFolder(InPlaceRun& run)
{
    const std::string movedPath = partPath(run.held.path, 0);
    if (auto moved = run.fileSystem.moveItemNoReplace(run.path, movedPath); !moved) {
        run.host->printLine(messages::kUnableToMove);
        (void)run.fileSystem.removeItem(run.held.path);
        return messages::moveRefused(moved.error());
    }
    run.movedFile.setPath(movedPath);
    // What was moved must be the file the job holds, not one put in its place meanwhile.
    auto moved = run.fileSystem.infoAt(movedPath);
    auto held = run.fileSystem.infoOf(run.movedFile);
    if (!moved || !held || !moved->isSameFileAs(*held)) {
        return messages::movedFileChanged(
            Error::fromCheck("move", movedPath, "the moved entry is not the file that was opened"),
            run.whereItIs());
    }
    return {};
}

// Ends the job unless the moved file is exactly `expectedLength` long: a file changed by
// another program must not be cut on the strength of an old measurement.
JobStatus checkMovedLength(InPlaceRun& run, uint64_t expectedLength)
{
    auto length = run.fileSystem.lengthOf(run.movedFile);
    if (!length)
        return messages::partFailedInPlace(messages::inputNotMeasured(length.error()),
                                           run.whereItIs());
    if (*length != expectedLength) {
        return messages::movedFileChanged(
            Error::fromCheck("split", run.movedFile.path(),
                             "length is " + std::to_string(*length) + " bytes, expected " +
                                 std::to_string(expectedLength)),
            run.whereItIs());
    }
    return {};
}

// Writes the part [offset, offset + length) of the moved file to part `index` and puts it
// and its folder entry on stable storage.
JobStatus writePart(InPlaceRun& run, int64_t index, uint64_t offset, uint64_t length)
{
    const std::string name = partName(index);
    // Always a new file in the job's own folder: an entry that appeared there meanwhile
    // ends the job instead of being written through.
    auto created = run.fileSystem.createFileIn(run.held.folder, name);
    if (!created || !run.fileSystem.close(*created))
        return JobFailure::outputFileFailure(run.held.path, name);
    auto opened = run.fileSystem.openIn(run.held.folder, name, OpenMode::writeExisting);
    if (!opened)
        return JobFailure::status(messages::kOutputFileOpenFailed);
    run.writer.begin(std::move(*opened), name);

    auto written = run.writer.append(run.movedFile, offset, length);
    if (written)
        written = run.writer.finish(PartWriter::Durability::now);
    if (!written && isCancellation(written.error())) {
        // The unfinished part goes; what stays is a folder that resume or a join finishes.
        if (auto removed = run.fileSystem.removeFileIn(run.held.folder, name); !removed)
            return messages::partFailedInPlace(messages::partNotSaved(removed.error(), name),
                                               run.whereItIs());
        (void)run.fileSystem.syncFolder(run.held.folder);
        return written.error();
    }
    if (!written)
        return messages::partFailedInPlace(written.error(), run.whereItIs());
    if (auto synced = run.fileSystem.syncFolder(run.held.folder); !synced)
        return messages::partFailedInPlace(messages::partNotSaved(synced.error(), name),
                                           run.whereItIs());
    return {};
}

// Cuts part `index` off the end of the moved file, which must be exactly `expectedLength`
// long.
JobStatus cutPart(InPlaceRun& run, int64_t index, uint64_t offset, uint64_t expectedLength)
{
    // Between parts is a safe point: every part so far is durable and cut off.
    QUORVEL_TRY(checkCancellation(*run.host, run.held.path));
    QUORVEL_TRY(checkMovedLength(run, expectedLength));
    QUORVEL_TRY(writePart(run, index, offset, expectedLength - offset));
    QUORVEL_TRY(checkMovedLength(run, expectedLength));

    // Only now that the part is durable may its bytes leave the moved file, and the cut
    // itself is made durable before the next part begins.
    auto cut = run.fileSystem.truncate(run.movedFile, offset);
    if (cut)
        cut = run.fileSystem.sync(run.movedFile);
    if (!cut)
        return messages::cutFailed(cut.error(), partName(index), run.whereItIs());
    run.cutParts.push_back(index);
    return {};
}

JobStatus splitInPlace(InPlaceRun& run)
{
    JobHost& host = *run.host;
    FileSystem& fileSystem = run.fileSystem;
    const uint64_t splitSize = host.splitSize();

    const uint64_t size = sizeOfFile(host, run.path);
    host.printLine(std::to_string(size));
    // Part "00" is never copied, so the whole-file progress counts only what is.
    Progress& nspProgress = host.nspProgressValue();
    nspProgress.setTotalUnitCount(nspProgress.totalUnitCount() - static_cast<int64_t>(splitSize));
    nspProgress.setCompletedUnitCount(0);
    host.partProgressValue().setCompletedUnitCount(0);

    auto freeSpace = freeDiskSpace(host, run.path);
    if (!freeSpace)
        return freeSpace.error();
    host.printLine("free space: " + std::to_string(*freeSpace));
    host.printLine(messages::kCalculating);

    const uint64_t n = size / splitSize;
    if (size < splitSize)
        return JobFailure::status(messages::kUnderSplitSize);
    if (*freeSpace < splitSize)
        return JobFailure::status(messages::kNotEnoughTemporarySpace);

    // The file is held and locked before anything is removed, made or moved: no other job
    // may copy, move or cut it meanwhile, and every later step works on what was opened.
    auto opened = fileSystem.open(run.path, OpenMode::readWrite);
    if (!opened) {
        host.printLine(messages::kFileOpenFailed);
        return messages::fileNotOpenedToCut(opened.error());
    }
    run.movedFile = std::move(*opened);
    QUORVEL_TRY(lockInput(host, run.movedFile));
    // Cutting the file would cut its other names with it.
    auto info = fileSystem.infoOf(run.movedFile);
    if (!info)
        return messages::inputNotMeasured(info.error());
    if (info->links > 1)
        return messages::hasOtherNames(Error::fromCheck(
            "split", run.path, "the file has " + std::to_string(info->links) + " names"));

    auto folder = prepareOutputFolder(host, outputFolderPath(run.path), FolderUse::final);
    if (!folder)
        return std::move(folder).error();
    run.held = std::move(*folder);
    if (host.cancellation().isCancelled()) {
        (void)fileSystem.removeItem(run.held.path);
        return JobFailure::status(messages::kCopyCancelled);
    }
    QUORVEL_TRY(moveIntoOutputFolder(run));
    // The rename must survive a power cut before any part depends on it: the output
    // folder gained the entry and the file's own folder lost it.
    if (auto synced = fileSystem.syncFolder(run.held.folder); !synced)
        return messages::moveNotSaved(synced.error(), run.whereItIs());
    if (auto synced = fileSystem.syncDirectory(parentFolder(run.path)); !synced)
        return messages::moveNotSaved(synced.error(), run.whereItIs());

    const uint64_t lastOffset = n * splitSize;
    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(size - lastOffset));
    QUORVEL_TRY(cutPart(run, static_cast<int64_t>(n), lastOffset, size));
    for (uint64_t k = n - 1; k >= 1; --k) {
        host.partProgressValue().setCompletedUnitCount(0);
        host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(splitSize));
        QUORVEL_TRY(cutPart(run, static_cast<int64_t>(k), k * splitSize, (k + 1) * splitSize));
    }

    if (auto closed = fileSystem.close(run.movedFile); !closed)
        return messages::partFailedInPlace(messages::partNotSaved(closed.error(), partName(0)),
                                           run.whereItIs());
    return checkStillInPlace(host, run.held);
}

// A cancelled split in place stops at a safe point and says where the file is and how
// to finish or undo the work.
JobStatus endCancelled(InPlaceRun& run, JobStatus ended)
{
    if (ended)
        return ended;
    const Error* error = ended.error().error();
    if (!error || !isCancellation(*error))
        return ended;
    return JobFailure::status(messages::inPlaceCancelled(run.whereItIs(), run.held.path));
}

}  // namespace

void runSplitInPlace(const std::string& path, std::shared_ptr<JobHost> host)
{
    InPlaceRun run(host, path);
    finishJob(host, endCancelled(run, splitInPlace(run)));
}

}  // namespace quorvel
