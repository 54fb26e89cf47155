#include "JoinACopy.h"

#include "Cancellation.h"
#include "FolderToJoin.h"
#include "JobFailure.h"
#include "OutputLayout.h"
#include "PartWriter.h"
#include "StatusPosts.h"
#include "UserMessages.h"

#include <unistd.h>

namespace quorvel {
namespace {

constexpr const char* kTarget = "the joined file";

struct CopyJoinRun {
    CopyJoinRun(std::shared_ptr<JobHost> jobHost, std::string folderAt)
        : host(std::move(jobHost)), fileSystem(host->fileSystem()), folderPath(std::move(folderAt)),
          writer(*host)
    {
    }

    std::shared_ptr<JobHost> host;
    FileSystem& fileSystem;
    std::string folderPath;
    SplitFolder folder;
    std::string target;
    // Empty until the temporary file exists; a job that fails removes it.
    std::string temporary;
    File created;
    PartWriter writer;
};

// Beside the target, so that the final rename never crosses a volume; the process id
// keeps two joins of the same folder apart.
std::string temporaryPathFor(const std::string& target)
{
    return target + ".joining-" + std::to_string(::getpid());
}

// Appends piece `i` of the file to the temporary file, which holds the pieces before it.
JobStatus copyPiece(CopyJoinRun& run, size_t i, uint64_t outputOffset)
{
    JobHost& host = *run.host;
    const SplitPiece& piece = run.folder.pieces[i];
    const std::string name = partName(piece.index);
    const std::string path = partPath(run.folder.path, piece.index);
    postStatus(run.host, "Joining part " + std::to_string(i + 1) + "/" +
                             std::to_string(run.folder.pieces.size()));

    auto input = run.fileSystem.open(path, OpenMode::read);
    if (!input)
        return messages::partNotJoined(input.error(), name, path, kTarget);
    auto length = run.fileSystem.lengthOf(*input);
    if (!length)
        return messages::partNotJoined(length.error(), name, path, kTarget);
    if (*length != run.folder.lengthOfPart(piece.index)) {
        return messages::folderChanged(
            Error::fromCheck("join", path,
                             "length is " + std::to_string(*length) + " bytes, expected " +
                                 std::to_string(run.folder.lengthOfPart(piece.index).value_or(0))));
    }
    run.fileSystem.adviseSequential(*input);

    File output;
    if (i == 0) {
        output = std::move(run.created);
    } else {
        auto opened = run.fileSystem.open(run.temporary, OpenMode::writeExisting);
        if (!opened)
            return messages::joinedFileNotSaved(opened.error());
        output = std::move(*opened);
    }
    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(piece.length));
    host.partProgressValue().setCompletedUnitCount(0);
    run.writer.begin(std::move(output), name, outputOffset);
    auto written = run.writer.append(*input, piece.offset, piece.length);
    // Synced once at the end, as a split a copy does with its parts.
    if (written)
        written = run.writer.finish(PartWriter::Durability::later);
    if (!written) {
        if (isCancellation(written.error()))
            return JobFailure::status(messages::joinCancelled(
                "Nothing was joined; the parts are as they were in " + run.folder.path + "."));
        return messages::partNotJoined(written.error(), name, path, kTarget);
    }
    if (auto closed = run.fileSystem.close(*input); !closed)
        return messages::partNotJoined(closed.error(), name, path, kTarget);
    host.printLine("Part " + name + " joined");
    host.partFinished(name, piece.length);
    return {};
}

// The temporary file holds the whole file on stable storage, and the folder still holds
// what it held when the join began.
JobStatus checkAndSave(CopyJoinRun& run)
{
    auto opened = run.fileSystem.open(run.temporary, OpenMode::writeExisting);
    if (!opened)
        return messages::joinedFileNotSaved(opened.error());
    auto length = run.fileSystem.lengthOf(*opened);
    if (!length)
        return messages::joinedFileNotSaved(length.error());
    if (*length != run.folder.fileLength) {
        return messages::joinedFileNotSaved(
            Error::fromCheck("join", run.temporary,
                             "length is " + std::to_string(*length) + " bytes, expected " +
                                 std::to_string(run.folder.fileLength)));
    }
    if (auto synced = run.fileSystem.sync(*opened); !synced)
        return messages::joinedFileNotSaved(synced.error());
    if (auto closed = run.fileSystem.close(*opened); !closed)
        return messages::joinedFileNotSaved(closed.error());

    auto now = readSplitFolder(run.fileSystem, run.folder.path, run.host->splitSize());
    if (!now)
        return messages::folderNotRead(now.error());
    if (now->parts != run.folder.parts)
        return messages::folderChanged(
            Error::fromCheck("join", run.folder.path, "its parts changed during the join"));
    return {};
}

JobStatus joinACopy(CopyJoinRun& run)
{
    JobHost& host = *run.host;
    auto folder = readFolderToJoin(host, run.folderPath);
    if (!folder)
        return std::move(folder).error();
    run.folder = std::move(*folder);
    QUORVEL_TRY(checkJoinable(host, run.folder));
    run.target = run.folder.filePath();
    const uint64_t size = run.folder.fileLength;
    host.printLine(std::to_string(size));

    auto freeSpace = run.fileSystem.freeBytes(parentFolder(run.target));
    if (!freeSpace)
        return messages::joinSpaceNotMeasured(freeSpace.error());
    host.printLine("free space: " + std::to_string(*freeSpace));
    if (*freeSpace < size)
        return JobFailure::status(messages::notEnoughSpaceToJoin(size, *freeSpace, false));

    const size_t count = run.folder.pieces.size();
    host.printLine("Joining " + std::to_string(count) + (count == 1 ? " part" : " parts") +
                   " into " + run.target + "...\n");
    host.nspProgressValue().setTotalUnitCount(static_cast<int64_t>(size));
    host.nspProgressValue().setCompletedUnitCount(0);

    const std::string temporary = temporaryPathFor(run.target);
    auto created = run.fileSystem.createNewFile(temporary);
    if (!created)
        return messages::joinedFileNotCreated(created.error());
    run.temporary = temporary;
    run.created = std::move(*created);

    uint64_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        QUORVEL_TRY(copyPiece(run, i, offset));
        offset += run.folder.pieces[i].length;
    }
    host.savingToDisk();
    QUORVEL_TRY(checkAndSave(run));

    if (auto moved = run.fileSystem.moveItemNoReplace(run.temporary, run.target); !moved) {
        if (moved.error().code() == EEXIST)
            return JobFailure::status(messages::joinedFileExists(run.target));
        return messages::joinedFileNotMoved(moved.error());
    }
    run.temporary.clear();
    if (auto synced = run.fileSystem.syncDirectory(parentFolder(run.target)); !synced)
        return messages::joinedFileNotSaved(synced.error());
    return {};
}

}  // namespace

void runJoinACopy(const std::string& folderPath, std::shared_ptr<JobHost> host)
{
    CopyJoinRun run(host, folderPath);
    const JobStatus ended = joinACopy(run);
    if (!ended && !run.temporary.empty()) {
        // The folder was never touched, so a failed join leaves nothing but this behind.
        run.created = File();
        if (auto removed = run.fileSystem.removeItem(run.temporary); !removed)
            host->printLine(removed.error().description());
    }
    finishJoinJob(host, ended, run.target);
}

}  // namespace quorvel
