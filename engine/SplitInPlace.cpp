#include "SplitInPlace.h"

#include "FileServices.h"
#include "JobFailure.h"
#include "Messages.h"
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
        std::string text = "The file now lies in " + outputFolder + " as \"00\"";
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
    std::string outputFolder;
    std::string movedPath;
    File movedFile;
    PartWriter writer;
    // The parts already cut off the moved file, the last part first.
    std::vector<int64_t> cutParts;
};

// Renames the file to "00" in the output folder, never replacing anything and never
// copying. Prints "Unable to move and rename NSP" when that is refused.
JobStatus moveIntoOutputFolder(InPlaceRun& run)
{
    const std::string movedPath = partPath(run.outputFolder, 0);
    if (auto moved = run.fileSystem.moveItemNoReplace(run.path, movedPath); !moved) {
        run.host->printLine(messages::kUnableToMove);
        return messages::moveRefused(moved.error());
    }
    run.movedPath = movedPath;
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
            Error::fromCheck("split", run.movedPath,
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
    const std::string path = partPath(run.outputFolder, index);
    const std::string name = partName(index);
    if (auto created = run.fileSystem.createEmptyFile(path); !created)
        return JobFailure::outputFileFailure(run.outputFolder, name);
    auto opened = run.fileSystem.open(path, OpenMode::writeExisting);
    if (!opened)
        return JobFailure::status(messages::kOutputFileOpenFailed);
    run.writer.begin(std::move(*opened), name);

    auto written = run.writer.append(run.movedFile, offset, length);
    if (written)
        written = run.writer.finish(PartWriter::Durability::now);
    if (!written)
        return messages::partFailedInPlace(written.error(), run.whereItIs());
    if (auto synced = run.fileSystem.syncDirectory(run.outputFolder); !synced)
        return messages::partFailedInPlace(messages::partNotSaved(synced.error(), name),
                                           run.whereItIs());
    return {};
}

// Cuts part `index` off the end of the moved file, which must be exactly `expectedLength`
// long.
JobStatus cutPart(InPlaceRun& run, int64_t index, uint64_t offset, uint64_t expectedLength)
{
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

    auto folder = prepareOutputFolder(host, run.path);
    if (!folder)
        return folder.error();
    run.outputFolder = std::move(*folder);
    QUORVEL_TRY(moveIntoOutputFolder(run));
    // The rename must survive a power cut before any part depends on it: the output
    // folder gained the entry and the file's own folder lost it.
    for (const std::string& changed : {run.outputFolder, parentFolder(run.path)}) {
        if (auto synced = fileSystem.syncDirectory(changed); !synced)
            return messages::moveNotSaved(synced.error(), run.whereItIs());
    }

    auto opened = fileSystem.open(run.movedPath, OpenMode::readWrite);
    if (!opened) {
        host.printLine(messages::kFileOpenFailed);
        return messages::movedFileNotOpened(opened.error(), run.whereItIs());
    }
    run.movedFile = std::move(*opened);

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
    return {};
}

}  // namespace

void runSplitInPlace(const std::string& path, std::shared_ptr<JobHost> host)
{
    InPlaceRun run(host, path);
    finishJob(host, splitInPlace(run));
}

}  // namespace quorvel
