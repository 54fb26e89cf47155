#include "JobDescription.h"

#include "Cancellation.h"
#include "DeadJoins.h"
#include "FileServices.h"
#include "FolderToJoin.h"
#include "InputChange.h"
#include "ItemRemoval.h"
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
#include "UnfinishedMove.h"
#include "UserMessages.h"
#include "platform/FolderSync.h"
#include "platform/Ignore.h"
#include "platform/QuotedName.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace quorvel {
namespace {

constexpr const char* kTarget = "'00'";

// What one part adds to "00": `length` bytes from `from`. Part k adds only what the rest
// of "00" does not hold yet; a part that adds nothing is only removed.
struct Append {
    int64_t index = 0;
    uint64_t from = 0;
    uint64_t length = 0;
};

struct InPlaceJoinRun {
    InPlaceJoinRun(std::shared_ptr<JobHost> jobHost, std::string folderAt, bool verifying)
        : host(std::move(jobHost)), fileSystem(host->fileSystem()), folderPath(std::move(folderAt)),
          verify(verifying), writer(*host)
    {
        if (verify)
            writer.recordDigestsIn(&appended);
    }

    // Where the file lies now: the sentence every failure after the first change ends with.
    std::string whereItIs() const { return messages::joinLeftItIn(folder.path, remaining); }

    std::shared_ptr<JobHost> host;
    FileSystem& fileSystem;
    std::string folderPath;
    bool verify;
    SplitFolder folder;
    File heldFolder;
    std::string target;
    std::string movedPath;
    // The length "00" has now.
    uint64_t lengthOf00 = 0;
    // The parts after "00" still in the folder, in order.
    std::vector<int64_t> remaining;
    PartWriter writer;
    // What the part being joined added to "00", for its read-back once it is durable.
    WrittenDigests appended;
    // Whether a part is read back while it is appended, decided at the first: only where the
    // writes go through the page cache, whose write-back reaches the medium. Through FUSE
    // they go to the daemon, which keeps them until the sync.
    std::optional<bool> readsSlices;
    // Last, so that it has stopped before what it reads goes.
    std::optional<ReadBackAsCopied> readBack;
};

std::vector<Append> appendsOf(const SplitFolder& folder)
{
    std::vector<Append> appends;
    for (const SplitPart& part : folder.parts) {
        if (part.index < folder.continuingPart)
            continue;
        Append append{part.index, 0, part.length};
        if (part.index == folder.continuingPart) {
            append.from = std::min(folder.restOf00, part.length);
            append.length = part.length - append.from;
        }
        appends.push_back(append);
    }
    return appends;
}

// Puts "00" back at the length it had before an append that did not finish. Either
// length holds the file by the model, so a failure here changes nothing that matters and
// the append's own failure is what the user is told.
void cutBack(InPlaceJoinRun& run, uint64_t length)
{
    auto opened = run.fileSystem.openIn(run.heldFolder, partName(0), OpenMode::writeExisting);
    if (!opened)
        return;
    if (run.fileSystem.truncate(*opened, length))
        ignoreBecause("either length holds the file", run.fileSystem.sync(*opened));
    ignoreBecause("either length holds the file", run.fileSystem.close(*opened));
}

// A part and "00", opened to append the one onto the other.
struct AppendEnds {
    OpenedPart part;
    File output;
};

// Opens part `name` at `path` and "00" for its append. Bytes are appended only onto the
// state the model was read from: a part or a "00" changed by another program would make
// the folder hold another file.
JobResult<AppendEnds> openAppendEnds(InPlaceJoinRun& run, const Append& append,
                                     const std::string& name, const std::string& path)
{
    const auto failed = [&](const Error& error) {
        return messages::partFailedInPlace(error, run.whereItIs());
    };
    const auto notJoined = [&](const Error& error) {
        return messages::partNotJoined(error, name, kTarget);
    };
    // A link's bytes would become the file's, and the link be removed as if it were the part.
    auto input = openPartToJoin(run.fileSystem, run.heldFolder, name, path, notJoined);
    if (!input)
        return failed(input.error());
    auto output = run.fileSystem.openIn(run.heldFolder, partName(0), OpenMode::writeExisting);
    if (!output)
        return failed(notJoined(output.error().on(CopySide::target)));
    auto outputInfo = run.fileSystem.infoOf(*output);
    if (!outputInfo)
        return failed(notJoined(outputInfo.error().on(CopySide::target)));
    const uint64_t inputLength = input->asOpened.size;
    const uint64_t outputLength = outputInfo->size;
    if (inputLength != run.folder.lengthOfPart(append.index) || outputLength != run.lengthOf00) {
        return failed(messages::folderChanged(Error::fromCheck(
            "join", run.folder.path,
            "part " + name + " is " + std::to_string(inputLength) + " bytes and '00' " +
                std::to_string(outputLength) + " bytes, not as read")));
    }
    return AppendEnds{std::move(*input), std::move(*output)};
}

// Starts reading back from "00" the part's bytes as they are appended, where that is done
// (readsSlices); elsewhere they are read back once "00" holds them on stable storage.
JobStatus beginReadBack(InPlaceJoinRun& run, AppendEnds& ends, const Append& append,
                        const std::string& name)
{
    if (!run.readsSlices) {
        run.readsSlices = !run.fileSystem.writesThroughADaemon(ends.output);
        if (*run.readsSlices)
            run.readBack.emplace(*run.host, run.writer);
    }
    if (!run.readBack)
        return {};
    if (auto begun = run.readBack->begin({ends.part.file, append.from, ends.output, run.lengthOf00,
                                          append.length, ends.part.asOpened},
                                         name);
        !begun)
        return messages::partFailedInPlace(begun.error(), run.whereItIs());
    return {};
}

// Appends the part's bytes onto "00", which must hold them on stable storage before the
// part may go; an append that did not finish is cut back off.
JobStatus appendBytes(InPlaceJoinRun& run, AppendEnds& ends, const Append& append,
                      const std::string& name, bool last)
{
    JobHost& host = *run.host;
    run.fileSystem.adviseSequential(ends.part.file);
    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(append.length));
    host.partProgressValue().setCompletedUnitCount(0);
    if (run.verify)
        QUORVEL_TRY(beginReadBack(run, ends, append, name));
    run.writer.begin(std::move(ends.output), name, run.lengthOf00);
    run.appended.clear();
    auto written = run.writer.append(ends.part.file, append.from, append.length);
    if (written && last)
        host.savingToDisk();
    if (written)
        written = run.writer.finish(PartWriter::Durability::now);
    if (!written) {
        // Stopped before "00" is cut back: it reads "00". Where it failed, that is what
        // stopped the copy.
        Status readBack = run.readBack ? run.readBack->end() : Status();
        cutBack(run, run.lengthOf00);
        if (!readBack)
            return messages::partFailedInPlace(readBack.error(), run.whereItIs());
        if (isCancellation(written.error()))
            return JobFailure::status(messages::joinCancelled(run.whereItIs()), JobEnd::cancelled);
        return messages::partFailedInPlace(messages::partNotJoined(written.error(), name, kTarget),
                                           run.whereItIs());
    }
    return {};
}

// Reads back from "00" what was appended of the part, or the rest of it where its slices
// were read back as it was appended. The part stays the one copy of its bytes that reads
// back as written.
JobStatus verifyAppended(InPlaceJoinRun& run, AppendEnds& ends, const Append& append,
                         const std::string& name)
{
    Status verified;
    if (run.readBack) {
        verified = run.readBack->finish(run.host->partProgressValue());
    } else {
        auto joined = run.fileSystem.openIn(run.heldFolder, partName(0), OpenMode::read);
        if (!joined)
            return messages::partFailedInPlace(
                messages::partNotVerified(joined.error(), name, WrittenBy::join), run.whereItIs());
        verified = verifyReadBack(*run.host,
                                  {ends.part.file, append.from, *joined, run.lengthOf00,
                                   append.length, ends.part.asOpened, &run.appended},
                                  name, run.writer.transferBuffer().bytes(), WrittenBy::join);
    }
    if (!verified) {
        if (isCancellation(verified.error()))
            return JobFailure::status(messages::joinCancelled(run.whereItIs()), JobEnd::cancelled);
        cutBack(run, run.lengthOf00);
        return messages::partFailedInPlace(verified.error(), run.whereItIs());
    }
    return {};
}

// Answers the part as it was appended.
JobResult<FileInfo> appendPart(InPlaceJoinRun& run, const Append& append, size_t number,
                               size_t count)
{
    JobHost& host = *run.host;
    const std::string name = partName(append.index);
    const std::string path = partPath(run.folder.path, append.index);
    host.setCurrentPart(append.index + 1,
                        static_cast<int64_t>(run.folder.fileLength / host.splitSize()) + 1);
    postStatus(run.host, "Appending part " + name + " (" + std::to_string(number) + "/" +
                             std::to_string(count) + ")");
    auto ends = openAppendEnds(run, append, name, path);
    if (!ends)
        return std::move(ends).error();
    QUORVEL_TRY(appendBytes(run, *ends, append, name, number == count));
    if (run.verify)
        QUORVEL_TRY(verifyAppended(run, *ends, append, name));
    File& part = ends->part.file;
    const FileInfo& asRead = ends->part.asOpened;
    // Another program's write to the part while it was appended or read back (which reads
    // "00" alone), even one that kept its length: "00" may hold a mix or what the part no
    // longer holds, so it goes back to what it held, and the part stays.
    if (auto unchanged = checkUnchanged(path, asRead, run.fileSystem.infoOf(part)); !unchanged) {
        cutBack(run, run.lengthOf00);
        return messages::partFailedInPlace(messages::folderChanged(unchanged.error()),
                                           run.whereItIs());
    }
    if (run.verify)
        host.printLine("Part " + name + " verified");
    run.lengthOf00 += append.length;
    if (auto closed = run.fileSystem.close(part); !closed)
        return messages::partFailedInPlace(messages::partNotJoined(closed.error(), name, kTarget),
                                           run.whereItIs());
    return asRead;
}

// Removes a part whose bytes "00" holds on stable storage, and makes the removal durable.
// A part another program removed first is as good as removed. One that was appended goes
// only while its name still leads to the file appended: another file put there is not
// the join's to remove.
JobStatus removePart(InPlaceJoinRun& run, int64_t index, const FileInfo* appended)
{
    const std::string name = partName(index);
    if (appended) {
        auto named = run.fileSystem.infoIn(run.heldFolder, name);
        if (!named && named.error().code() != ENOENT)
            return messages::partFailedInPlace(messages::partNotRemoved(named.error(), name),
                                               run.whereItIs());
        if (named && !named->isSameFileAs(*appended))
            return messages::partFailedInPlace(messages::folderChanged(Error::fromCheck(
                                                   "join", partPath(run.folder.path, index),
                                                   "it is no longer the part that was appended")),
                                               run.whereItIs());
    }
    auto removed = run.fileSystem.removeIn(run.heldFolder, name, ItemKind::regularFile);
    if (!removed && removed.error().code() != ENOENT)
        return messages::partFailedInPlace(messages::partNotRemoved(removed.error(), name),
                                           run.whereItIs());
    std::erase(run.remaining, index);
    if (auto synced = run.fileSystem.syncFolder(run.heldFolder); !synced)
        return messages::partFailedInPlace(messages::partNotRemoved(synced.error(), name),
                                           run.whereItIs());
    return {};
}

// "00" holds the whole file: it takes the file's name beside the folder, and the folder,
// now empty, goes.
JobStatus moveOut(InPlaceJoinRun& run)
{
    FileSystem& fileSystem = run.fileSystem;
    auto attributes = fileSystem.infoAt(run.movedPath);
    if (!attributes)
        return messages::partFailedInPlace(messages::joinedFileNotSaved(attributes.error()),
                                           run.whereItIs());
    if (attributes->size != run.folder.fileLength) {
        return messages::partFailedInPlace(
            messages::folderChanged(
                Error::fromCheck("join", run.movedPath,
                                 "length is " + std::to_string(attributes->size) +
                                     " bytes, expected " + std::to_string(run.folder.fileLength))),
            run.whereItIs());
    }
    if (auto moved = moveItemNoReplace(fileSystem, run.movedPath, run.target); !moved) {
        if (moved.error().code() == EEXIST)
            return JobFailure::status(messages::joinedFileExists(run.target) + " " +
                                      run.whereItIs());
        return messages::partFailedInPlace(messages::joinedFileNotMoved(moved.error()),
                                           run.whereItIs());
    }
    const std::string parent = parentFolder(run.folder.path);
    if (auto synced = syncFolderAt(fileSystem, parent); !synced)
        return messages::joinedFileNotSaved(synced.error());
    if (auto synced = fileSystem.syncFolder(run.heldFolder); !synced)
        return messages::joinedFileNotSaved(synced.error());
    if (auto removed = fileSystem.removeEmptyFolder(run.folder.path); !removed)
        return messages::joinedFolderNotRemoved(removed.error(), run.target);
    if (auto synced = syncFolderAt(fileSystem, parent); !synced)
        return messages::joinedFileNotSaved(synced.error());
    return {};
}

// A folder that holds no part while the file lies beside it is the end of a join in place,
// or the start of a split in place of that file, which holds the file from before it makes
// the folder until it ends: only a file no job holds was joined.
JobStatus checkNoJobHolds(InPlaceJoinRun& run, const std::string& filePath)
{
    auto opened = run.fileSystem.open(filePath, OpenMode::read);
    if (!opened)
        return messages::folderNotRead(opened.error());
    QUORVEL_TRY(lockInput(*run.host, *opened));
    if (auto closed = run.fileSystem.close(*opened); !closed)
        return messages::folderNotRead(closed.error());
    return {};
}

// A join in place that stopped between moving the file out and removing the folder, or a
// split in place that stopped between naming its folder and moving the file in: the two
// leave the same, and only the empty folder is left to go.
JobStatus removeEmptyFolderBesideFile(InPlaceJoinRun& run)
{
    QUORVEL_TRY(checkNoJobHolds(run, run.target));
    run.host->printLine(quotedName(run.folder.path) +
                        " holds nothing and the file is beside it: a join or a split in place "
                        "stopped there. The empty folder is removed.");
    if (auto removed = run.fileSystem.removeEmptyFolder(run.folder.path); !removed)
        return messages::joinedFolderNotRemoved(removed.error(), run.target);
    if (auto synced = syncFolderAt(run.fileSystem, parentFolder(run.folder.path)); !synced)
        return messages::joinedFileNotSaved(synced.error());
    return {};
}

// A split in place that stopped before its move, where the volume has no no-replace rename:
// the file is as it was beside the folder, which holds nothing but what the job reserved (an
// empty "00", or the folder itself for its new folder beside it), and goes with it.
JobStatus removeReservedFolder(InPlaceJoinRun& run)
{
    const std::string& file = run.folder.reservedFor;
    QUORVEL_TRY(checkNoJobHolds(run, file));
    if (!run.folder.empty) {
        auto reserved = run.fileSystem.infoIn(run.heldFolder, partName(0));
        if (!reserved)
            return messages::folderNotRead(reserved.error());
        if (reserved->kind != ItemKind::regularFile || reserved->size != 0)
            return messages::folderChanged(Error::fromCheck(
                "join", partPath(run.folder.path, 0), "it is no longer the empty '00' it was"));
    }
    run.host->printLine("The split in place of " + quotedName(file) +
                        " stopped before it moved the file into its folder: the file is as it "
                        "was, and the folder, which holds nothing but what the split reserved, "
                        "is removed.");
    if (!run.folder.empty) {
        if (auto removed = run.fileSystem.removeIn(run.heldFolder, partName(0),
                                                   ItemKind::regularFile);
            !removed)
            return messages::joinedFolderNotRemoved(removed.error(), file);
    }
    if (auto removed = run.fileSystem.removeEmptyFolder(run.folder.path); !removed)
        return messages::joinedFolderNotRemoved(removed.error(), file);
    // Only an empty folder is reserved beside the new one; an empty "00" is reserved once the
    // new folder has its name, and a new folder there then is not this job's.
    if (run.folder.empty) {
        if (auto removed = run.fileSystem.removeEmptyFolder(newFolderPath(run.folder.path));
            !removed && removed.error().code() != ENOENT)
            return messages::joinedFolderNotRemoved(removed.error(), file);
    }
    if (auto synced = syncFolderAt(run.fileSystem, parentFolder(run.folder.path)); !synced)
        return messages::joinedFileNotSaved(synced.error());
    return {};
}

// A split in place stopped within its move: the file is whole under its old name too, which
// the join gives back to it once the move is finished (and that old name dropped).
JobStatus finishMoveFirst(InPlaceJoinRun& run)
{
    auto opened = run.fileSystem.openIn(run.heldFolder, partName(0), OpenMode::read);
    if (!opened)
        return messages::moveNotFinished(opened.error(), run.folder.path);
    QUORVEL_TRY(lockInput(*run.host, *opened));
    QUORVEL_TRY(finishUnfinishedMove(*run.host, run.folder, *opened));
    run.folder.unmovedName.clear();
    if (auto closed = run.fileSystem.close(*opened); !closed)
        return messages::moveNotFinished(closed.error(), run.folder.path);
    return {};
}

// "00" becomes the file: appending to a "00" of other names would change those too.
JobStatus check00(InPlaceJoinRun& run)
{
    run.movedPath = partPath(run.folder.path, 0);
    auto info = run.fileSystem.infoAt(run.movedPath);
    if (!info)
        return messages::folderNotRead(info.error());
    if (info->links > 1)
        return messages::part00HasOtherNames(Error::fromCheck(
            "join", run.movedPath, "'00' has " + std::to_string(info->links) + " names"));
    run.lengthOf00 = run.folder.parts.front().length;
    for (const SplitPart& part : run.folder.parts) {
        if (part.index > 0)
            run.remaining.push_back(part.index);
    }
    return {};
}

// "00" grows by one part at a time, and each part goes once "00" holds it: room for the
// largest append is enough. Tells what is appended.
JobStatus checkRoomAndTell(InPlaceJoinRun& run, const std::vector<Append>& appends)
{
    JobHost& host = *run.host;
    uint64_t largest = 0;
    uint64_t total = 0;
    for (const Append& append : appends) {
        largest = std::max(largest, append.length);
        total += append.length;
    }
    auto freeSpace = run.fileSystem.freeBytes(run.folder.path);
    if (!freeSpace && !isFreeSpaceUntold(freeSpace.error()))
        return messages::joinSpaceNotMeasured(freeSpace.error());
    host.printLine(freeSpaceLine(freeSpace));
    if (freeSpace && *freeSpace < largest)
        return JobFailure::status(messages::notEnoughSpaceToJoin(largest, *freeSpace, true),
                                  JobEnd::lowSpace)
            .withSpace({SpaceAt::besideTheFile, run.folder.path, largest, *freeSpace});

    host.printLine("Appending " + std::to_string(appends.size()) +
                   (appends.size() == 1 ? " part" : " parts") + " onto '00', which becomes " +
                   quotedName(run.target) + "...\n");
    host.nspProgressValue().setTotalUnitCount(static_cast<int64_t>(total));
    host.nspProgressValue().setCompletedUnitCount(0);
    return {};
}

// The leftovers "00" holds go first; then each part is appended onto "00" and removed, in
// order, a cancel taken between parts.
JobStatus appendParts(InPlaceJoinRun& run, const std::vector<Append>& appends)
{
    JobHost& host = *run.host;
    for (int64_t index : run.folder.leftovers) {
        QUORVEL_TRY(removePart(run, index, nullptr));
        host.printLine("Part " + partName(index) + " removed: '00' holds it already");
    }
    for (size_t i = 0; i < appends.size(); ++i) {
        const Append& append = appends[i];
        if (host.cancellation().isCancelled())
            return JobFailure::status(messages::joinCancelled(run.whereItIs()), JobEnd::cancelled);
        std::optional<FileInfo> appended;
        if (append.length > 0) {
            auto joined = appendPart(run, append, i + 1, appends.size());
            if (!joined)
                return std::move(joined).error();
            appended = *joined;
        }
        QUORVEL_TRY(removePart(run, append.index, appended ? &*appended : nullptr));
        host.printLine("Part " + partName(append.index) +
                       (append.length > 0 ? " appended to '00' and removed"
                                          : " removed: '00' holds it already"));
        host.partFinished(partName(append.index), append.length);
    }
    return {};
}

JobStatus joinInPlace(InPlaceJoinRun& run)
{
    JobHost& host = *run.host;
    auto folder = readFolderToJoin(host, run.folderPath);
    if (!folder)
        return std::move(folder).error();
    run.folder = std::move(folder->folder);
    run.heldFolder = std::move(folder->held);
    run.target = run.folder.filePath();
    if (!run.folder.reservedFor.empty())
        return removeReservedFolder(run);
    if (!run.folder.isSplitFolder() && run.folder.empty) {
        auto joined = itemExists(run.fileSystem, run.target);
        if (joined && *joined)
            return removeEmptyFolderBesideFile(run);
    }
    if (run.folder.moveUnfinished())
        QUORVEL_TRY(finishMoveFirst(run));
    QUORVEL_TRY(checkJoinable(host, run.folder));
    // A join a copy of this folder stopped before it named its file left that file beside:
    // once the parts are moved out, no join comes back to remove it. Where the folder cannot
    // be read, it stays, and the join goes on.
    if (auto beside = run.fileSystem.open(parentFolder(run.target), OpenMode::folderOrLinkToOne))
        removeDeadJoins(host, *beside, run.target);
    QUORVEL_TRY(checkCutsFilesSafely(host, run.folder.path, "join in place"));
    QUORVEL_TRY(check00(run));
    host.printLine(std::to_string(run.folder.fileLength));

    const std::vector<Append> appends = appendsOf(run.folder);
    QUORVEL_TRY(checkRoomAndTell(run, appends));
    QUORVEL_TRY(appendParts(run, appends));
    host.savingToDisk();
    return moveOut(run);
}

// Joins the folder into "NAME.nsp" beside it with no free space beyond one part: the parts
// are appended onto "00" in order, each removed once "00" holds it on stable storage; then
// "00" is renamed and the empty folder removed. At every moment the folder holds the same
// file by the model of SplitFolder.h, so that running the job again finishes it. With
// verify, each part's bytes appended are read back from the medium before it is removed.
JobStatus joinInPlaceJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    InPlaceJoinRun run(host, request.path, request.verify);
    return joinInPlace(run);
}

}  // namespace

const JobDescription& joinInPlaceDescription()
{
    static const JobDescription job{
        .kind = JobKind::joinInPlace,
        .takesFolder = true,
        .completedAs = CompletedAs::join,
        .completedMessage = messages::kJoinCompleted,
        .run = &joinInPlaceJob,
    };
    return job;
}

}  // namespace quorvel
