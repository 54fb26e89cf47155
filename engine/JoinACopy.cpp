#include "JobDescription.h"

#include "Cancellation.h"
#include "DeadJoins.h"
#include "DestinationFolder.h"
#include "FileServices.h"
#include "FolderToJoin.h"
#include "InputChange.h"
#include "JobFailure.h"
#include "JobHost.h"
#include "Messages.h"
#include "NoReplaceMove.h"
#include "OutputFolder.h"
#include "OutputLayout.h"
#include "PartWriter.h"
#include "ReadBack.h"
#include "ReadBackAsCopied.h"
#include "StatusPosts.h"
#include "UserMessages.h"
#include "platform/FolderSync.h"
#include "platform/Ignore.h"
#include "platform/QuotedName.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

constexpr const char* kTarget = "the joined file";

struct CopyJoinRun {
    CopyJoinRun(std::shared_ptr<JobHost> jobHost, const JobRequest& request)
        : host(std::move(jobHost)), fileSystem(host->fileSystem()), folderPath(request.path),
          destinationPath(request.destination), verify(request.verify), writer(*host)
    {
        if (verify)
            writer.recordDigestsIn(&joinedDigests);
    }

    std::shared_ptr<JobHost> host;
    FileSystem& fileSystem;
    std::string folderPath;
    // The folder the user chose for the file, empty for beside the folder of parts.
    std::string destinationPath;
    bool verify;
    // That folder, once it was found to be one.
    std::optional<DestinationFolder> destination;
    SplitFolder folder;
    File heldFolder;
    std::string target;
    // The folder the file is joined into, once it was opened.
    File targetFolder;
    // Empty until a named temporary file exists; a job that fails removes it.
    std::string temporary;
    // The file has no name until it is whole (O_TMPFILE): nothing is left when the job dies.
    bool unnamed = false;
    File created;
    PartWriter writer;
    // Each piece's part as it was opened to be copied, in the order of the pieces.
    std::vector<FileInfo> partsAsRead;
    // What the join wrote into its file, for the read-back once it is whole.
    WrittenDigests joinedDigests;
    // With verify, where the file's writes go through the page cache: each part read back
    // as it is copied. Last, so that it has stopped before what it reads goes.
    std::optional<ReadBackAsCopied> readBack;
};

JobFailure cancelled(const CopyJoinRun& run)
{
    return JobFailure::status(messages::joinCancelled(
                                  "Nothing was joined; the parts are as they were in " +
                                  quotedName(run.folder.path) + "."),
                              JobEnd::cancelled);
}

Status openTargetFolder(CopyJoinRun& run)
{
    if (run.targetFolder.isOpen())
        return {};
    auto opened = run.fileSystem.open(parentFolder(run.target), OpenMode::folderOrLinkToOne);
    if (!opened)
        return opened.error();
    run.targetFolder = std::move(*opened);
    return {};
}

// Writes the bytes of `piece`, read from `input`, into the file made for the join at
// `outputOffset`.
JobStatus writePiece(CopyJoinRun& run, const SplitPiece& piece, OpenedPart& part,
                     const std::string& name, uint64_t outputOffset)
{
    JobHost& host = *run.host;
    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(piece.length));
    host.partProgressValue().setCompletedUnitCount(0);
    if (run.readBack) {
        if (auto begun = run.readBack->begin({part.file, piece.offset, run.created, outputOffset,
                                              piece.length, part.asOpened},
                                             name);
            !begun)
            return begun.error();
    }
    // The file made for the join is written through one descriptor to the end: a path
    // opened again could lead to another file put in its place.
    run.writer.begin(std::move(run.created), name, outputOffset);
    auto written = run.writer.append(part.file, piece.offset, piece.length);
    // Synced once at the end, as a split a copy does with its parts.
    if (written) {
        auto kept = run.writer.handOver();
        if (kept)
            run.created = std::move(*kept);
        else
            written = kept.error();
    }
    if (!written) {
        // A read-back that failed beside the copy is what stopped it.
        if (run.readBack)
            QUORVEL_TRY(run.readBack->end());
        if (isCancellation(written.error()))
            return cancelled(run);
        return messages::partNotJoined(written.error(), name, kTarget);
    }
    return {};
}

Error destinationMissing(const CopyJoinRun& run)
{
    return Error::fromCheck("check", run.destination->path,
                            "removed or unmounted since the join began");
}

// A card pulled, or a volume unmounted lazily, would otherwise take the writes into a volume
// no one can reach: checked at each write-back and before the file is told joined.
Status checkDestinationIsThere(CopyJoinRun& run)
{
    if (!run.destination || isStillThere(*run.host, *run.destination))
        return {};
    return destinationMissing(run);
}

// The rest of the piece just written is read back; once the last is written, what is left
// is reading back.
JobStatus readBackPiece(CopyJoinRun& run, const SplitPiece& piece, bool last)
{
    JobHost& host = *run.host;
    if (last)
        host.setVerifyingPart(piece.index + 1);
    auto verified = run.readBack->finish(host.partProgressValue());
    if (!verified && isCancellation(verified.error()))
        return cancelled(run);
    if (!verified)
        return verified.error();
    return {};
}

// Appends piece `i` of the file to the temporary file, which holds the pieces before it.
JobStatus copyPiece(CopyJoinRun& run, size_t i, uint64_t outputOffset)
{
    JobHost& host = *run.host;
    const SplitPiece& piece = run.folder.pieces[i];
    const std::string name = partName(piece.index);
    const std::string path = partPath(run.folder.path, piece.index);
    run.host->setCurrentPart(
        piece.index + 1, static_cast<int64_t>(run.folder.fileLength / run.host->splitSize()) + 1);
    postStatus(run.host, "Joining part " + std::to_string(i + 1) + "/" +
                             std::to_string(run.folder.pieces.size()));

    const auto notJoined = [&](const Error& error) {
        return messages::partNotJoined(error, name, kTarget);
    };
    auto opened = openPartToJoin(run.fileSystem, run.heldFolder, name, path, notJoined);
    if (!opened)
        return opened.error();
    File& input = opened->file;
    const FileInfo& asRead = opened->asOpened;
    if (asRead.size != run.folder.lengthOfPart(piece.index)) {
        return messages::folderChanged(
            Error::fromCheck("join", path,
                             "length is " + std::to_string(asRead.size) + " bytes, expected " +
                                 std::to_string(run.folder.lengthOfPart(piece.index).value_or(0))));
    }
    run.partsAsRead.push_back(asRead);
    run.fileSystem.adviseSequential(input);

    QUORVEL_TRY(writePiece(run, piece, *opened, name, outputOffset));
    if (run.readBack)
        QUORVEL_TRY(readBackPiece(run, piece, i + 1 == run.folder.pieces.size()));
    // Another program's write to the part while it was copied, even one that kept its length.
    if (auto unchanged = checkUnchanged(path, asRead, run.fileSystem.infoOf(input)); !unchanged)
        return messages::folderChanged(unchanged.error());
    if (auto closed = run.fileSystem.close(input); !closed)
        return notJoined(closed.error());
    host.printLine("Part " + name + " joined");
    if (run.readBack)
        host.printLine("Part " + name + " verified");
    host.partFinished(name, piece.length);
    return {};
}

// The file the join wrote, opened to read it through its name, which must still lead to
// it: that file is the one that takes the file's name.
JobResult<File> openJoinedToRead(CopyJoinRun& run)
{
    auto joined = run.unnamed ? run.fileSystem.reopenToRead(run.created)
                              : run.fileSystem.open(run.temporary, OpenMode::read);
    if (!joined)
        return messages::joinedFileNotSaved(joined.error());
    auto written = run.fileSystem.infoOf(run.created);
    auto named = run.fileSystem.infoOf(*joined);
    if (!written || !named)
        return messages::joinedFileNotSaved(!written ? written.error() : named.error());
    if (!named->isSameFileAs(*written))
        return messages::folderChanged(Error::fromCheck(
            "join", run.temporary, "the name no longer leads to the file the join wrote"));
    return std::move(*joined);
}

// Reads every piece back from the medium, now that the temporary file is durable; its
// descriptor is still open.
JobStatus verifyJoined(CopyJoinRun& run)
{
    auto joined = openJoinedToRead(run);
    if (!joined)
        return std::move(joined).error();
    uint64_t offset = 0;
    for (size_t i = 0; i < run.folder.pieces.size(); ++i) {
        const SplitPiece& piece = run.folder.pieces[i];
        const std::string name = partName(piece.index);
        const std::string path = partPath(run.folder.path, piece.index);
        auto opened = openPartToJoin(
            run.fileSystem, run.heldFolder, name, path, [&](const Error& error) {
                return messages::partNotVerified(error, name, WrittenBy::join);
            });
        if (!opened)
            return opened.error();
        File& part = opened->file;
        run.host->setVerifyingPart(piece.index + 1);
        auto verified = verifyReadBack(*run.host,
                                       {part, piece.offset, *joined, offset, piece.length,
                                        run.partsAsRead[i], &run.joinedDigests},
                                       name, run.writer.transferBuffer().bytes(), WrittenBy::join);
        if (!verified && isCancellation(verified.error()))
            return cancelled(run);
        if (!verified)
            return verified.error();
        if (auto closed = run.fileSystem.close(part); !closed)
            return messages::partNotVerified(closed.error(), name, WrittenBy::join);
        run.host->printLine("Part " + name + " verified");
        offset += piece.length;
    }
    if (auto closed = run.fileSystem.close(*joined); !closed)
        return messages::joinedFileNotSaved(closed.error());
    return {};
}

// The temporary file holds the whole file on stable storage, and the folder still holds
// what it held when the join began.
JobStatus checkAndSave(CopyJoinRun& run)
{
    File& joined = run.created;
    auto info = run.fileSystem.infoOf(joined);
    if (!info)
        return messages::joinedFileNotSaved(info.error());
    if (info->size != run.folder.fileLength) {
        return messages::joinedFileNotSaved(
            Error::fromCheck("join", run.temporary,
                             "length is " + std::to_string(info->size) + " bytes, expected " +
                                 std::to_string(run.folder.fileLength)));
    }
    if (auto synced = run.fileSystem.sync(joined); !synced)
        return messages::joinedFileNotSaved(synced.error());
    if (run.readBack) {
        // Each part was read back as it was copied, from the file the join wrote: the name
        // must still lead to that file.
        auto named = openJoinedToRead(run);
        if (!named)
            return std::move(named).error();
        if (auto closed = run.fileSystem.close(*named); !closed)
            return messages::joinedFileNotSaved(closed.error());
    } else if (run.verify) {
        QUORVEL_TRY(verifyJoined(run));
    }
    // An unnamed file is named through its descriptor, so it stays open until then.
    if (!run.unnamed) {
        if (auto closed = run.fileSystem.close(joined); !closed)
            return messages::joinedFileNotSaved(closed.error());
    }

    auto now = readSplitFolder(run.fileSystem, run.folder.path, run.host->splitSize());
    if (!now)
        return messages::folderNotRead(now.error());
    if (now->parts != run.folder.parts)
        return messages::folderChanged(
            Error::fromCheck("join", run.folder.path, "its parts changed during the join"));
    // The file holds each part as it was copied; one written to since, even to the same
    // length, would leave the folder holding another file than the one joined.
    for (size_t i = 0; i < run.folder.pieces.size(); ++i) {
        const std::string path = partPath(run.folder.path, run.folder.pieces[i].index);
        if (auto unchanged = checkUnchanged(path, run.partsAsRead[i], run.fileSystem.infoAt(path));
            !unchanged)
            return messages::folderChanged(unchanged.error());
    }
    return {};
}

// The file the join writes: unnamed until it is whole where the file system has such
// files, else under a temporary name beside the target.
JobStatus createJoinedFile(CopyJoinRun& run)
{
    auto unnamed = run.fileSystem.createUnnamedFileIn(parentFolder(run.target), run.target);
    if (unnamed) {
        run.created = std::move(*unnamed);
        run.unnamed = true;
        return {};
    }
    if (unnamed.error().code() != EOPNOTSUPP)
        return messages::joinedFileNotCreated(unnamed.error());
    const std::string temporary = temporaryJoinPathFor(run.target,
                                                       kindAround(run.fileSystem, run.target));
    if (auto opened = openTargetFolder(run); !opened)
        return messages::joinedFileNotCreated(opened.error());
    auto created = run.fileSystem.createFileIn(run.targetFolder, itemName(temporary));
    if (!created)
        return messages::joinedFileNotCreated(created.error());
    run.temporary = temporary;
    run.created = std::move(*created);
    // Held while it is written, so that a join of another folder of the same name into the
    // same folder never takes it for a dead join's. Volumes without locks still join.
    ignoreBecause("a volume without locks leaves the name to the process id alone",
                  run.fileSystem.lockExclusive(run.created));
    return {};
}

// Gives the whole file its name, never replacing a file that took the name meanwhile.
Status nameJoinedFile(CopyJoinRun& run)
{
    if (!run.unnamed) {
        QUORVEL_TRY(moveItemNoReplace(run.fileSystem, run.temporary, run.target));
        run.temporary.clear();
        return {};
    }
    return run.fileSystem.nameUnnamedFile(run.created, run.target);
}

// Reads and locks the folder of parts and settles where its file goes: beside it, or in the
// folder the user chose, which may lie on a volume with stricter names, told before the
// name is looked up there (such a name would fail the lookup).
JobStatus readFolderAndTarget(CopyJoinRun& run)
{
    JobHost& host = *run.host;
    auto folder = readFolderToJoin(host, run.folderPath);
    if (!folder)
        return std::move(folder).error();
    run.folder = std::move(folder->folder);
    run.heldFolder = std::move(folder->held);
    if (!run.destinationPath.empty()) {
        auto destination = findDestination(host, run.destinationPath, run.folder.filePath(),
                                           WrittenBy::join);
        if (!destination)
            return std::move(destination).error();
        run.destination = std::move(*destination);
    }
    run.target = joinedFileOf(
        {JobKind::joinACopy, run.folder.path, run.destinationPath, false, {}});
    if (run.destination)
        QUORVEL_TRY(checkJoinedNameFits(*run.destination, itemName(run.target)));
    QUORVEL_TRY(checkJoinable(host, run.folder, run.target));
    if (openTargetFolder(run))
        removeDeadJoins(host, run.targetFolder, run.target);
    return {};
}

// The room for the file where it goes; in a chosen folder also the longest file its volume
// holds, and the clusters it allocates, told before anything is written there.
JobStatus checkRoomForFile(CopyJoinRun& run, uint64_t size)
{
    JobHost& host = *run.host;
    auto freeSpace = run.fileSystem.freeBytes(parentFolder(run.target));
    if (!freeSpace && !isFreeSpaceUntold(freeSpace.error()))
        return messages::joinSpaceNotMeasured(freeSpace.error());
    host.printLine(freeSpaceLine(freeSpace));
    if (run.destination) {
        probeLargestFile(host, *run.destination, size);
        QUORVEL_TRY(checkJoinedFileFits(*run.destination, size,
                                        freeSpace ? std::optional(*freeSpace) : std::nullopt));
        run.writer.alsoCheck([&run] { return checkDestinationIsThere(run); });
    } else if (freeSpace && *freeSpace < size) {
        return JobFailure::status(messages::notEnoughSpaceToJoin(size, *freeSpace, false),
                                  JobEnd::lowSpace)
            .withSpace({SpaceAt::besideTheFile, parentFolder(run.target), size, *freeSpace});
    }
    return {};
}

// Gives the whole file its name and makes the name durable.
JobStatus publishJoinedFile(CopyJoinRun& run)
{
    if (auto named = nameJoinedFile(run); !named) {
        if (named.error().code() == EEXIST)
            return JobFailure::status(messages::joinedFileExists(run.target));
        return messages::joinedFileNotMoved(named.error());
    }
    if (run.unnamed) {
        if (auto closed = run.fileSystem.close(run.created); !closed)
            return messages::joinedFileNotSaved(closed.error());
    }
    if (auto synced = syncFolderAt(run.fileSystem, parentFolder(run.target)); !synced)
        return messages::joinedFileNotSaved(synced.error());
    // A card pulled after the last write took the syncs and the rename with it.
    if (auto there = checkDestinationIsThere(run); !there)
        return messages::joinDestinationGone(there.error(), run.destination->path);
    return {};
}

JobStatus joinACopy(CopyJoinRun& run)
{
    JobHost& host = *run.host;
    QUORVEL_TRY(readFolderAndTarget(run));
    const uint64_t size = run.folder.fileLength;
    host.printLine(std::to_string(size));
    QUORVEL_TRY(checkRoomForFile(run, size));

    const size_t count = run.folder.pieces.size();
    host.printLine("Joining " + std::to_string(count) + (count == 1 ? " part" : " parts") +
                   " into " + quotedName(run.target) + "...\n");
    host.nspProgressValue().setTotalUnitCount(static_cast<int64_t>(size));
    host.nspProgressValue().setCompletedUnitCount(0);

    QUORVEL_TRY(createJoinedFile(run));
    // Through FUSE the daemon's write-back is not the medium: there the file is read back
    // once whole and durable.
    if (run.verify && !run.fileSystem.writesThroughADaemon(run.created))
        run.readBack.emplace(host, run.writer);

    uint64_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        QUORVEL_TRY(copyPiece(run, i, offset));
        offset += run.folder.pieces[i].length;
    }
    host.savingToDisk();
    QUORVEL_TRY(checkAndSave(run));
    return publishJoinedFile(run);
}

// A destination that is gone explains every failure it caused, and what was left there is
// named; where it can still be reached, the file the join wrote there goes, as after a cancel.
JobStatus failedIntoDestination(CopyJoinRun& run, JobFailure failure)
{
    const Error* error = failure.error();
    if (error && isCancellation(*error))
        return failure;
    // A FUSE driver that died answers ENOTCONN (ECONNABORTED to a write its end tore down).
    const bool driverGone = error && (error->code() == ENOTCONN || error->code() == ENODEV ||
                                      error->code() == ECONNABORTED);
    if (driverGone || !isStillThere(*run.host, *run.destination)) {
        JobFailure gone = JobFailure(messages::joinDestinationGone(error ? *error
                                                                         : destinationMissing(run),
                                                                   run.destination->path))
                              .because(JobEnd::destination);
        if (run.temporary.empty())
            return gone;
        return std::move(gone).leaving(std::exchange(run.temporary, {}));
    }
    return failure;
}

// Writes the file that the folder holds to "NAME.nsp" beside it, or in the request's
// destination, and leaves the folder as it was. The file is written under a temporary name and
// appears under its own only once it is on stable storage; an existing "NAME.nsp" is never
// replaced. With verify, every part's bytes in it are read back from the medium first.
JobStatus joinACopyJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    CopyJoinRun run(host, request);
    JobStatus ended = joinACopy(run);
    run.readBack.reset();
    // Closed before its removal, which a FUSE daemon would otherwise keep as a hidden entry;
    // an unnamed file goes with its last descriptor.
    run.writer.abandon();
    run.created = File();
    if (!ended && run.destination)
        ended = failedIntoDestination(run, std::move(ended).error());
    if (!ended && !run.temporary.empty()) {
        // The folder was never touched, so a failed join leaves nothing but this behind.
        if (auto removed = run.fileSystem.removeIn(run.targetFolder, itemName(run.temporary),
                                                   ItemKind::regularFile);
            !removed) {
            if (!run.destination) {
                host->printLine(removed.error().description());
                return ended;
            }
            host->printLine(messages::unfinishedFileNotRemoved(run.temporary, removed.error()));
            return std::move(ended).error().leaving(run.temporary);
        }
        if (run.destination && ended.error().kind() != JobEnd::cancelled)
            host->printLine(messages::unfinishedFileRemoved(run.temporary));
    }
    return ended;
}

}  // namespace

const JobDescription& joinACopyDescription()
{
    static const JobDescription job{
        .kind = JobKind::joinACopy,
        .takesFolder = true,
        .completedAs = CompletedAs::join,
        .completedMessage = messages::kJoinCompleted,
        .run = &joinACopyJob,
    };
    return job;
}

}  // namespace quorvel
