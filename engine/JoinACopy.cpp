#include "JobDescription.h"

#include "Cancellation.h"
#include "DeadJoins.h"
#include "FileServices.h"
#include "FolderToJoin.h"
#include "InputChange.h"
#include "JobFailure.h"
#include "JobHost.h"
#include "Messages.h"
#include "NoReplaceMove.h"
#include "OutputLayout.h"
#include "PartWriter.h"
#include "ReadBack.h"
#include "StatusPosts.h"
#include "UserMessages.h"
#include "platform/FolderSync.h"
#include "platform/QuotedName.h"

#include <cerrno>
#include <vector>

namespace quorvel {
namespace {

constexpr const char* kTarget = "the joined file";

struct CopyJoinRun {
    CopyJoinRun(std::shared_ptr<JobHost> jobHost, std::string folderAt, bool verifying)
        : host(std::move(jobHost)), fileSystem(host->fileSystem()), folderPath(std::move(folderAt)),
          verify(verifying), writer(*host)
    {
        if (verify)
            writer.recordDigestsIn(&joinedDigests);
    }

    std::shared_ptr<JobHost> host;
    FileSystem& fileSystem;
    std::string folderPath;
    bool verify;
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
    // What the join wrote into its file, for the read-back.
    WrittenDigests joinedDigests;
};

JobFailure cancelled(const CopyJoinRun& run)
{
    return JobFailure::status(messages::joinCancelled(
                                  "Nothing was joined; the parts are as they were in " +
                                  quotedName(run.folder.path) + "."),
                              FailureKind::cancel);
}

std::string nameIn(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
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
JobStatus writePiece(CopyJoinRun& run, const SplitPiece& piece, File& input,
                     const std::string& name, uint64_t outputOffset)
{
    JobHost& host = *run.host;
    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(piece.length));
    host.partProgressValue().setCompletedUnitCount(0);
    // The file made for the join is written through one descriptor to the end: a path
    // opened again could lead to another file put in its place.
    run.writer.begin(std::move(run.created), name, outputOffset);
    auto written = run.writer.append(input, piece.offset, piece.length);
    // Synced once at the end, as a split a copy does with its parts.
    if (written) {
        auto kept = run.writer.handOver();
        if (kept)
            run.created = std::move(*kept);
        else
            written = kept.error();
    }
    if (!written) {
        if (isCancellation(written.error()))
            return cancelled(run);
        return messages::partNotJoined(written.error(), name, kTarget);
    }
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

    QUORVEL_TRY(writePiece(run, piece, input, name, outputOffset));
    // Another program's write to the part while it was copied, even one that kept its length.
    if (auto unchanged = checkUnchanged(path, asRead, run.fileSystem.infoOf(input)); !unchanged)
        return messages::folderChanged(unchanged.error());
    if (auto closed = run.fileSystem.close(input); !closed)
        return notJoined(closed.error());
    host.printLine("Part " + name + " joined");
    host.partFinished(name, piece.length);
    return {};
}

// Reads every piece back from the medium, now that the temporary file is durable; its
// descriptor is still open.
JobStatus verifyJoined(CopyJoinRun& run)
{
    auto joined = run.unnamed ? run.fileSystem.reopenToRead(run.created)
                              : run.fileSystem.open(run.temporary, OpenMode::read);
    if (!joined)
        return messages::joinedFileNotSaved(joined.error());
    // Read back through its name, which must still lead to the file the join wrote.
    auto written = run.fileSystem.infoOf(run.created);
    auto named = run.fileSystem.infoOf(*joined);
    if (!written || !named)
        return messages::joinedFileNotSaved(!written ? written.error() : named.error());
    if (!named->isSameFileAs(*written))
        return messages::folderChanged(Error::fromCheck(
            "join", run.temporary, "the name no longer leads to the file the join wrote"));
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
    if (run.verify)
        QUORVEL_TRY(verifyJoined(run));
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
    const std::string temporary = temporaryJoinPathFor(run.target);
    if (auto opened = openTargetFolder(run); !opened)
        return messages::joinedFileNotCreated(opened.error());
    auto created = run.fileSystem.createFileIn(run.targetFolder, nameIn(temporary));
    if (!created)
        return messages::joinedFileNotCreated(created.error());
    run.temporary = temporary;
    run.created = std::move(*created);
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

JobStatus joinACopy(CopyJoinRun& run)
{
    JobHost& host = *run.host;
    auto folder = readFolderToJoin(host, run.folderPath);
    if (!folder)
        return std::move(folder).error();
    run.folder = std::move(folder->folder);
    run.heldFolder = std::move(folder->held);
    QUORVEL_TRY(checkJoinable(host, run.folder));
    run.target = run.folder.filePath();
    if (openTargetFolder(run))
        removeDeadJoins(host, run.targetFolder, run.target);
    const uint64_t size = run.folder.fileLength;
    host.printLine(std::to_string(size));

    auto freeSpace = run.fileSystem.freeBytes(parentFolder(run.target));
    if (!freeSpace && !isFreeSpaceUntold(freeSpace.error()))
        return messages::joinSpaceNotMeasured(freeSpace.error());
    host.printLine(freeSpaceLine(freeSpace));
    if (freeSpace && *freeSpace < size)
        return JobFailure::status(messages::notEnoughSpaceToJoin(size, *freeSpace, false),
                                  FailureKind::lowSpace);

    const size_t count = run.folder.pieces.size();
    host.printLine("Joining " + std::to_string(count) + (count == 1 ? " part" : " parts") +
                   " into " + quotedName(run.target) + "...\n");
    host.nspProgressValue().setTotalUnitCount(static_cast<int64_t>(size));
    host.nspProgressValue().setCompletedUnitCount(0);

    QUORVEL_TRY(createJoinedFile(run));

    uint64_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        QUORVEL_TRY(copyPiece(run, i, offset));
        offset += run.folder.pieces[i].length;
    }
    host.savingToDisk();
    QUORVEL_TRY(checkAndSave(run));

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
    return {};
}

// Writes the file that the folder holds to "NAME.nsp" beside it and leaves the folder as
// it was. The file is written under a temporary name and appears under its own only once
// it is on stable storage; an existing "NAME.nsp" is never replaced. With verify, every
// part's bytes in it are read back from the medium first.
JobStatus joinACopyJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    CopyJoinRun run(host, request.path, request.verify);
    JobStatus ended = joinACopy(run);
    // Closed before its removal, which a FUSE daemon would otherwise keep as a hidden entry;
    // an unnamed file goes with its last descriptor.
    run.writer.abandon();
    run.created = File();
    if (!ended && !run.temporary.empty()) {
        // The folder was never touched, so a failed join leaves nothing but this behind.
        if (auto removed = run.fileSystem.removeIn(run.targetFolder, nameIn(run.temporary),
                                                   ItemKind::regularFile);
            !removed)
            host->printLine(removed.error().description());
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
