#include "SplitInPlace.h"

#include "FileServices.h"
#include "Messages.h"
#include "OutputLayout.h"
#include "StatusPosts.h"
#include "platform/Console.h"

#include <algorithm>
#include <optional>

namespace quorvel {
namespace {

// How writing a part ended; each failure is told to the user its own way.
enum class PartFailure { none, notCreated, notOpened, failed };

struct PartOutcome {
    PartFailure failure = PartFailure::none;
    std::optional<Error> error;
};

struct InPlaceRun {
    std::shared_ptr<JobHost> host;
    FileSystem& fileSystem;
    std::string outputFolder;
    std::string movedPath;
    File movedFile;
    int64_t jobCounter = 0;
    bool cloneRefused = false;
};

Error changedError(const InPlaceRun& run, uint64_t expected, uint64_t actual)
{
    return Error::fromCheck("split", run.movedPath,
                            "length is " + std::to_string(actual) + " bytes, expected " +
                                std::to_string(expected),
                            "The file changed while it was being split. Nothing was cut off it; "
                            "it lies in the output folder as \"00\" with the finished parts.");
}

// Ends the job on a failure: the moved file is closed and the user is told.
void fail(InPlaceRun& run, const Error& error)
{
    (void)run.fileSystem.close(run.movedFile);
    postError(run.host, error);
}

// Writes the part [offset, offset + length) of the moved file to part `index` and puts it
// and its folder entry on stable storage.
PartOutcome writePart(InPlaceRun& run, int64_t index, uint64_t offset, uint64_t length)
{
    JobHost& host = *run.host;
    const std::string path = partPath(run.outputFolder, index);
    PartFile part;
    part.name = partName(index);

    if (auto created = run.fileSystem.createEmptyFile(path); !created)
        return {PartFailure::notCreated, created.error()};
    auto opened = run.fileSystem.open(path, OpenMode::writeExisting);
    if (!opened)
        return {PartFailure::notOpened, opened.error()};
    part.file = std::move(*opened);

    int64_t partCounter = 0;
    auto cloned = clonePart(host, run.movedFile, offset, part, length, partCounter, run.jobCounter,
                            run.cloneRefused);
    if (!cloned)
        return {PartFailure::failed, cloned.error()};
    while (static_cast<uint64_t>(partCounter) < length) {
        if (auto copied = copyHandleChunk(run.movedFile, offset + static_cast<uint64_t>(partCounter),
                                          host, part, length, partCounter, run.jobCounter);
            !copied)
            return {PartFailure::failed, copied.error()};
    }
    if (auto finished = finishPart(run.fileSystem, part); !finished)
        return {PartFailure::failed, finished.error()};
    if (auto synced = run.fileSystem.syncDirectory(run.outputFolder); !synced)
        return {PartFailure::failed,
                synced.error().withUserMessage("Part " + part.name + " could not be saved: " +
                                               synced.error().reason() + ".")};
    return {};
}

// Ends the job unless the moved file is exactly `expectedLength` long: a file changed by
// another program must not be cut on the strength of an old measurement.
bool hasExpectedLength(InPlaceRun& run, uint64_t expectedLength)
{
    auto length = run.fileSystem.lengthOf(run.movedFile);
    if (!length) {
        fail(run, length.error());
        return false;
    }
    if (*length != expectedLength) {
        fail(run, changedError(run, expectedLength, *length));
        return false;
    }
    return true;
}

// Cuts part `index` off the end of the moved file, which must be exactly `expectedLength`
// long. Answers false once the job has ended.
bool cutPart(InPlaceRun& run, int64_t index, uint64_t offset, uint64_t expectedLength)
{
    if (!hasExpectedLength(run, expectedLength))
        return false;

    PartOutcome outcome = writePart(run, index, offset, expectedLength - offset);
    switch (outcome.failure) {
    case PartFailure::none: break;
    case PartFailure::notCreated:
        (void)run.fileSystem.close(run.movedFile);
        postOutputFileFailure(run.host, run.outputFolder, partName(index));
        return false;
    case PartFailure::notOpened:
        (void)run.fileSystem.close(run.movedFile);
        postStatus(run.host, messages::kOutputFileOpenFailed);
        return false;
    case PartFailure::failed:
        fail(run, *outcome.error);
        return false;
    }

    if (!hasExpectedLength(run, expectedLength))
        return false;

    // Only now that the part is durable may its bytes leave the moved file, and the cut
    // itself is made durable before the next part begins.
    auto cutFailed = [&](const Error& cutError) {
        fail(run, cutError.withUserMessage("Part " + partName(index) +
                                           " was written, but the file could not be shortened "
                                           "behind it: " + cutError.reason() + "."));
        return false;
    };
    if (auto truncated = run.fileSystem.truncate(run.movedFile, offset); !truncated)
        return cutFailed(truncated.error());
    if (auto synced = run.fileSystem.sync(run.movedFile); !synced)
        return cutFailed(synced.error());
    return true;
}

}  // namespace

Status copyHandleChunk(File& movedFile, uint64_t movedOffset, JobHost& host, PartFile& part,
                       uint64_t partLength, int64_t& partCounter, int64_t& jobCounter)
{
    const uint64_t length = std::min(static_cast<uint64_t>(host.chunkSize()),
                                     partLength - static_cast<uint64_t>(partCounter));
    return copyChunkIntoPart(host, movedFile, movedOffset, part, length, partCounter, jobCounter);
}

Result<std::string> moveIntoOutputFolder(JobHost& host, const std::string& path,
                                         const std::string& outputFolder)
{
    const std::string movedPath = outputFolder + "/00";
    if (auto moved = host.fileSystem().moveItemNoReplace(path, movedPath); !moved) {
        console::printLine(messages::kUnableToMove);
        return moved.error().withUserMessage("The file could not be moved into its output folder: " +
                                             moved.error().reason() + ". It was left where it was.");
    }
    return movedPath;
}

void runSplitInPlace(const std::string& path, std::shared_ptr<JobHost> host)
{
    FileSystem& fileSystem = host->fileSystem();
    const uint64_t splitSize = host->splitSize();

    const uint64_t size = sizeOfFile(*host, path);
    console::printLine(std::to_string(size));
    // Part "00" is never copied, so the whole-file progress counts only what is.
    Progress& nspProgress = host->nspProgressValue();
    nspProgress.setTotalUnitCount(nspProgress.totalUnitCount() - static_cast<int64_t>(splitSize));
    nspProgress.setCompletedUnitCount(0);
    host->partProgressValue().setCompletedUnitCount(0);

    auto freeSpace = freeDiskSpace(*host, path);
    if (!freeSpace) {
        postError(host, freeSpace.error());
        return;
    }
    console::printLine("free space: " + std::to_string(*freeSpace));
    console::printLine(messages::kCalculating);

    const uint64_t n = size / splitSize;
    if (size < splitSize) {
        postStatus(host, messages::kUnderSplitSize);
        return;
    }
    if (*freeSpace < splitSize) {
        postStatus(host, messages::kNotEnoughTemporarySpace);
        return;
    }

    InPlaceRun run{host, fileSystem, prepareOutputFolder(path, host), {}, {}};
    if (run.outputFolder.empty())
        return;
    auto moved = moveIntoOutputFolder(*host, path, run.outputFolder);
    if (!moved) {
        postError(host, moved.error());
        return;
    }
    run.movedPath = *moved;
    const std::string whereItIs = "The file now lies in " + run.outputFolder + " as \"00\".";
    // The rename must survive a power cut before any part depends on it: the output
    // folder gained the entry and the file's own folder lost it.
    for (const std::string& folder : {run.outputFolder, parentFolder(path)}) {
        if (auto synced = fileSystem.syncDirectory(folder); !synced) {
            postError(host, synced.error().withUserMessage("The move into the output folder could "
                                                           "not be saved: " +
                                                           synced.error().reason() + ". " + whereItIs));
            return;
        }
    }

    const uint64_t lastOffset = n * splitSize;
    auto opened = fileSystem.open(run.movedPath, OpenMode::readWrite);
    if (!opened) {
        console::printLine(messages::kFileOpenFailed);
        postError(host, opened.error().withUserMessage("The moved file could not be opened: " +
                                                       opened.error().reason() + ". " + whereItIs));
        return;
    }
    run.movedFile = std::move(*opened);

    host->partProgressValue().setTotalUnitCount(static_cast<int64_t>(size - lastOffset));
    if (!cutPart(run, static_cast<int64_t>(n), lastOffset, size))
        return;

    for (uint64_t k = n - 1; k >= 1; --k) {
        host->partProgressValue().setCompletedUnitCount(0);
        host->partProgressValue().setTotalUnitCount(static_cast<int64_t>(splitSize));
        if (!cutPart(run, static_cast<int64_t>(k), k * splitSize, (k + 1) * splitSize))
            return;
    }

    if (auto closed = fileSystem.close(run.movedFile); !closed) {
        postError(host, closed.error());
        return;
    }
    postSplitCompleted(host);
}

}  // namespace quorvel
