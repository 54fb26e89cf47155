#include "JobDescription.h"

#include "ArchiveAttribute.h"
#include "Cancellation.h"
#include "FileServices.h"
#include "FolderToJoin.h"
#include "InPlaceBarrier.h"
#include "InputChange.h"
#include "ItemRemoval.h"
#include "JobFailure.h"
#include "JobHost.h"
#include "Messages.h"
#include "NoReplaceMove.h"
#include "OutputFolder.h"
#include "OutputLayout.h"
#include "PartWriter.h"
#include "SplitFolder.h"
#include "UnfinishedMove.h"
#include "UserMessages.h"
#include "platform/FolderSync.h"
#include "platform/Ignore.h"

#include <cerrno>
#include <functional>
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
    std::string whereItIs() const { return messages::splitLeftItIn(held.path, cutParts); }

    std::shared_ptr<JobHost> host;
    FileSystem& fileSystem;
    std::string path;
    HeldFolder held;
    // The file, opened and locked before it is moved and held through the whole run.
    File movedFile;
    // It as the job's own last change left it (the move, a cut): a later change time is
    // another program's write, which the lock does not keep out.
    FileInfo movedAsLeft;
    PartWriter writer;
    // How many parts the file has, "00" among them.
    int64_t partCount = 0;
    // The parts already cut off the moved file, the last part first.
    std::vector<int64_t> cutParts;
};

// Renames the file to "00" in the output folder, never replacing anything and never
// copying. Prints "Unable to move and rename NSP" when that is refused, and takes back
// the folder it made if it is still empty.
JobStatus moveIntoOutputFolder(InPlaceRun& run)
{
    const std::string movedPath = partPath(run.held.path, 0);
    if (auto moved = moveItemNoReplace(run.fileSystem, run.path, movedPath); !moved) {
        run.host->printLine(messages::kUnableToMove);
        // Only while it is empty: a "00" someone else put there stays theirs, and a rename
        // made though reported as failed (a retried one over NFS) left the file in it.
        ignoreBecause("a folder that cannot go is left empty: nothing is lost",
                      run.fileSystem.removeEmptyFolder(run.held.path));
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
    run.movedAsLeft = *held;
    return {};
}

// Ends the job unless the moved file is exactly `expectedLength` long and unchanged since
// the job last changed it: a file changed by another program, even to the same length,
// must not be cut on the strength of an old measurement, and the part copied from it
// meanwhile may hold a mix of both.
JobStatus checkMovedLength(InPlaceRun& run, uint64_t expectedLength)
{
    FileInfo expected = run.movedAsLeft;
    expected.size = expectedLength;
    auto unchanged = checkUnchanged(run.movedFile.path(), expected,
                                    run.fileSystem.infoOf(run.movedFile));
    if (unchanged)
        return {};
    if (unchanged.error().code() != 0)
        return messages::partFailedInPlace(messages::inputNotMeasured(unchanged.error()),
                                           run.whereItIs());
    return messages::movedFileChanged(unchanged.error(), run.whereItIs());
}

// Cuts the moved file at `offset` and makes that durable. The change time the cut gives
// it is the one the next check expects.
Status cutMovedFile(InPlaceRun& run, uint64_t offset)
{
    QUORVEL_TRY(run.fileSystem.truncate(run.movedFile, offset));
    auto info = run.fileSystem.infoOf(run.movedFile);
    if (!info)
        return info.error();
    run.movedAsLeft = *info;
    return run.fileSystem.sync(run.movedFile);
}

// Copies the part [offset, offset + length) of the moved file into a new part `index`,
// and hands it over unsynced for its barrier.
JobResult<File> copyPart(InPlaceRun& run, int64_t index, uint64_t offset, uint64_t length)
{
    const std::string name = partName(index);
    // Always a new file in the job's own folder: an entry that appeared there meanwhile
    // ends the job instead of being written through.
    auto created = run.fileSystem.createFileIn(run.held.folder, name);
    if (!created || !run.fileSystem.close(*created))
        return JobFailure::outputFileFailure(run.held.path, name);
    auto opened = run.fileSystem.openIn(run.held.folder, name, OpenMode::writeExisting);
    if (!opened)
        return JobFailure::status(messages::kOutputFileOpenFailed, JobEnd::fileSystem);
    run.writer.begin(std::move(*opened), name);
    QUORVEL_TRY(run.writer.append(run.movedFile, offset, length));
    auto part = run.writer.handOver();
    if (!part)
        return std::move(part).error();
    return std::move(*part);
}

// The barrier behind part `index`: the part and its folder entry are put on stable
// storage, and only then are its bytes cut off the moved file, which must still be
// exactly `expectedLength` long; the cut itself is made durable before the next barrier.
JobStatus makeDurableAndCut(InPlaceRun& run, int64_t index, File& part, uint64_t offset,
                            uint64_t expectedLength)
{
    const std::string name = partName(index);
    if (auto synced = run.fileSystem.sync(part); !synced)
        return messages::partFailedInPlace(messages::partNotSaved(synced.error(), name),
                                           run.whereItIs());
    if (auto closed = run.fileSystem.close(part); !closed)
        return messages::partFailedInPlace(messages::partNotSaved(closed.error(), name),
                                           run.whereItIs());
    if (auto synced = run.fileSystem.syncFolder(run.held.folder); !synced)
        return messages::partFailedInPlace(messages::partNotSaved(synced.error(), name),
                                           run.whereItIs());
    QUORVEL_TRY(checkMovedLength(run, expectedLength));
    if (auto cut = cutMovedFile(run, offset); !cut)
        return messages::cutFailed(cut.error(), partName(index), run.whereItIs());
    run.cutParts.push_back(index);
    run.host->partFinished(name, expectedLength - offset);
    return {};
}

// Room the file system may take beyond a part's own bytes while the part is written.
constexpr uint64_t kRoomToSpare = 64ull << 20;

// Whether a part of `length` bytes fits beside the part before it while that part's
// barrier waits: until its cut, the file still holds the bytes that part saved.
bool roomBesideTheBarrier(InPlaceRun& run, uint64_t length)
{
    auto free = run.fileSystem.freeBytes(run.held.path);
    return free && *free >= length + kRoomToSpare;
}

// Sets the part ring and the part counter for part `k`, `length` bytes long; the ring
// is already at 0 for the first part a run copies.
void showPartBegun(InPlaceRun& run, uint64_t k, uint64_t length, bool first)
{
    JobHost& host = *run.host;
    if (!first)
        host.partProgressValue().setCompletedUnitCount(0);
    host.partProgressValue().setTotalUnitCount(static_cast<int64_t>(length));
    host.setCurrentPart(static_cast<int64_t>(k) + 1, run.partCount);
}

// Ends the job over part `index`, which was not copied. A cancelled part goes, closed
// first so that a FUSE daemon does not keep it as a hidden entry; what stays is a folder
// that resume or a join finishes.
JobStatus partNotCopied(InPlaceRun& run, int64_t index, JobFailure failure)
{
    const Error* error = failure.error();
    if (error && isCancellation(*error)) {
        run.writer.abandon();
        const std::string name = partName(index);
        if (auto removed = run.fileSystem.removeIn(run.held.folder, name, ItemKind::regularFile);
            !removed && removed.error().code() != ENOENT)
            return messages::partFailedInPlace(messages::partNotSaved(removed.error(), name),
                                               run.whereItIs());
        ignoreBecause("the cancel is what the user is told; resume reads the folder as it stands",
                      run.fileSystem.syncFolder(run.held.folder));
        return *error;
    }
    if (error)
        return messages::partFailedInPlace(*error, run.whereItIs());
    return failure;
}

// The parts from the last down to 01. The copy of part k only reads below the cut behind
// part k + 1, so it goes on while that barrier waits for the disk on a thread of its own,
// where the volume has room for both parts; elsewhere it waits for the cut, so that one
// part's worth of room is always enough. The next barrier begins only once the one
// before it has returned.
//
// The first part is `first`, which ends at `end`: the last part of a split, or where a
// resumed split goes on. `before`, when given, is a barrier of its own that the first
// cut depends on; it waits for the disk beside the copy of the first part.
JobStatus cutParts(InPlaceRun& run, uint64_t first, uint64_t end,
                   std::function<JobStatus()> before = {})
{
    JobHost& host = *run.host;
    const uint64_t splitSize = host.splitSize();
    InPlaceBarrier barrier(run.writer);
    if (before)
        barrier.submit(std::move(before));

    for (uint64_t k = first; k >= 1; --k) {
        const uint64_t offset = k * splitSize;
        const uint64_t partEnd = k == first ? end : (k + 1) * splitSize;
        showPartBegun(run, k, partEnd - offset, k == first);
        if (k != first && !roomBesideTheBarrier(run, partEnd - offset))
            QUORVEL_TRY(barrier.outcome());
        // Between parts is a safe point: every part so far is durable or on its way to be.
        auto copied = [&]() -> JobResult<File> {
            QUORVEL_TRY(checkCancellation(host, run.held.path));
            return copyPart(run, static_cast<int64_t>(k), offset, partEnd - offset);
        }();
        QUORVEL_TRY(barrier.outcome());
        if (!copied)
            return partNotCopied(run, static_cast<int64_t>(k), std::move(copied).error());
        barrier.submit(std::move(*copied), [&run, k, offset, partEnd](File& part) {
            return makeDurableAndCut(run, static_cast<int64_t>(k), part, offset, partEnd);
        });
    }
    // The last part is copied: only its barrier is left.
    host.savingToDisk();
    return barrier.outcome();
}

// Cutting the file would cut its other names with it.
JobStatus checkNoOtherNames(InPlaceRun& run)
{
    auto info = run.fileSystem.infoOf(run.movedFile);
    if (!info)
        return messages::inputNotMeasured(info.error());
    if (info->links > 1)
        return messages::hasOtherNames(
            Error::fromCheck("split", run.movedFile.path(),
                             "the file has " + std::to_string(info->links) + " names"));
    return {};
}

JobStatus resumeSplit(InPlaceRun& run, const std::string& folderPath);

// What is told and checked before the file is opened: its size, the free space, and
// whether it can be split and cut where it lies.
JobStatus checkBeforeSplitting(InPlaceRun& run, uint64_t size)
{
    JobHost& host = *run.host;
    const uint64_t splitSize = host.splitSize();
    host.printLine(std::to_string(size));
    // Part "00" is never copied, so the whole-file progress counts only what is; the
    // front ends take the total from here.
    Progress& nspProgress = host.nspProgressValue();
    nspProgress.setTotalUnitCount(static_cast<int64_t>(size) - static_cast<int64_t>(splitSize));
    nspProgress.setCompletedUnitCount(0);
    host.partProgressValue().setCompletedUnitCount(0);

    auto freeSpace = freeDiskSpace(host, run.path);
    if (!freeSpace && !isFreeSpaceUntold(freeSpace.error()))
        return freeSpace.error();
    host.printLine(freeSpaceLine(freeSpace));
    host.printLine(messages::kCalculating);

    if (size < splitSize)
        return JobFailure::status(messages::kUnderSplitSize);
    if (freeSpace && *freeSpace < splitSize)
        return JobFailure::status(messages::kNotEnoughTemporarySpace, JobEnd::lowSpace)
            .withSpace({SpaceAt::besideTheFile, parentFolder(run.path), splitSize, *freeSpace});
    return checkCutsFilesSafely(host, parentFolder(run.path), "split in place");
}

// The file is held and locked before anything is removed, made or moved: no other job
// may copy, move or cut it meanwhile, and every later step works on what was opened.
JobStatus openToCut(InPlaceRun& run)
{
    auto opened = run.fileSystem.open(run.path, OpenMode::readWrite);
    if (!opened) {
        run.host->printLine(messages::kFileOpenFailed);
        return messages::fileNotOpenedToCut(opened.error());
    }
    run.movedFile = std::move(*opened);
    QUORVEL_TRY(lockInput(*run.host, run.movedFile));
    return checkNoOtherNames(run);
}

// The rename must survive a power cut before any cut depends on it: the output folder
// gained the entry and the file's own folder lost it.
JobStatus makeMoveDurable(InPlaceRun& run)
{
    if (auto synced = run.fileSystem.syncFolder(run.held.folder); !synced)
        return messages::moveNotSaved(synced.error(), run.whereItIs());
    if (auto synced = syncFolderAt(run.fileSystem, parentFolder(run.path)); !synced)
        return messages::moveNotSaved(synced.error(), run.whereItIs());
    return {};
}

JobStatus splitInPlace(InPlaceRun& run)
{
    JobHost& host = *run.host;
    FileSystem& fileSystem = run.fileSystem;
    const uint64_t splitSize = host.splitSize();
    const uint64_t size = sizeOfFile(host, run.path);
    QUORVEL_TRY(checkBeforeSplitting(run, size));

    // This file's own split in place, stopped within its move: going on is finishing it.
    if (auto folder = readSplitFolder(fileSystem, outputFolderPath(run.path), splitSize);
        folder && folder->unmovedName == run.path)
        return resumeSplit(run, folder->path);

    QUORVEL_TRY(openToCut(run));
    auto folder = prepareOutputFolder(host, outputFolderPath(run.path), FolderUse::final);
    if (!folder)
        return std::move(folder).error();
    run.held = std::move(*folder);
    if (host.cancellation().isCancelled()) {
        ignoreBecause("the cancel is what the user is told; the folder holds nothing yet",
                      removeItem(fileSystem, run.held.path));
        return JobFailure::status(messages::kCopyCancelled, JobEnd::cancelled);
    }
    QUORVEL_TRY(moveIntoOutputFolder(run));
    QUORVEL_TRY(checkMovedLength(run, size));
    run.partCount = static_cast<int64_t>(size / splitSize) + 1;
    // Until the first cut the file itself is whole, so the first part is copied while the
    // rename is made durable.
    QUORVEL_TRY(cutParts(run, size / splitSize, size, [&run] { return makeMoveDurable(run); }));

    if (auto closed = fileSystem.close(run.movedFile); !closed)
        return messages::partFailedInPlace(messages::partNotSaved(closed.error(), partName(0)),
                                           run.whereItIs());
    QUORVEL_TRY(checkStillInPlace(host, run.held));
    markForCardReaders(host, run.held.folder, run.held.path);
    return {};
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
    return JobFailure::status(messages::inPlaceCancelled(run.whereItIs()), JobEnd::cancelled);
}

// Holds the folder of a split in place that stopped and its "00", opened and locked
// before anything is removed or cut, and finishes a move that stopped within it.
JobStatus holdStoppedSplit(InPlaceRun& run, const SplitFolder& folder, File heldFolder)
{
    JobHost& host = *run.host;
    FileSystem& fileSystem = run.fileSystem;
    run.held.path = folder.path;
    run.held.folder = std::move(heldFolder);
    auto identity = fileSystem.infoOf(run.held.folder);
    if (!identity)
        return messages::folderNotRead(identity.error(), FolderJob::other);
    run.held.identity = *identity;
    auto opened = fileSystem.openIn(run.held.folder, partName(0), OpenMode::readWrite);
    if (!opened)
        return messages::movedFileNotOpened(opened.error(), run.whereItIs());
    run.movedFile = std::move(*opened);
    QUORVEL_TRY(lockInput(host, run.movedFile));
    if (folder.moveUnfinished())
        QUORVEL_TRY(finishUnfinishedMove(host, folder, run.movedFile));
    return checkNoOtherNames(run);
}

// The parts above the one that continues "00" are finished; the parts below it are
// leftovers and go, and so does that part where it is written again.
JobStatus removeLeftovers(InPlaceRun& run, const SplitFolder& folder)
{
    FileSystem& fileSystem = run.fileSystem;
    const int64_t k = folder.continuingPart;
    for (int64_t index = k + 1; folder.lengthOfPart(index); ++index)
        run.cutParts.insert(run.cutParts.begin(), index);
    // Also the empty last part of a file of a whole number of parts, which a split makes.
    const bool rewrite = folder.unfinishedPart.has_value();
    std::vector<int64_t> leftovers = folder.leftovers;
    if (rewrite && folder.lengthOfPart(k))
        leftovers.push_back(k);
    for (int64_t index : leftovers) {
        if (auto removed = fileSystem.removeIn(run.held.folder, partName(index),
                                               ItemKind::regularFile);
            !removed)
            return messages::partFailedInPlace(
                messages::partNotSaved(removed.error(), partName(index)), run.whereItIs());
    }
    if (auto synced = fileSystem.syncFolder(run.held.folder); !synced)
        return messages::partFailedInPlace(messages::outputFolderNotSaved(synced.error()),
                                           run.whereItIs());
    return {};
}

// Goes on from the part that continues "00": written again from "00" where it is
// unfinished, else cut off "00", and the cuts go on down to part 01.
JobStatus goOnCutting(InPlaceRun& run, const SplitFolder& folder)
{
    JobHost& host = *run.host;
    const uint64_t splitSize = host.splitSize();
    const auto length = folder.lengthOfPart(0).value_or(0);
    const auto k = static_cast<uint64_t>(folder.continuingPart);
    Progress& nspProgress = host.nspProgressValue();
    nspProgress.setTotalUnitCount(static_cast<int64_t>(length - splitSize));
    nspProgress.setCompletedUnitCount(0);
    host.partProgressValue().setCompletedUnitCount(0);
    auto asRead = run.fileSystem.infoOf(run.movedFile);
    if (!asRead)
        return messages::partFailedInPlace(messages::inputNotMeasured(asRead.error()),
                                           run.whereItIs());
    run.movedAsLeft = *asRead;
    QUORVEL_TRY(checkMovedLength(run, length));
    run.partCount = static_cast<int64_t>(folder.fileLength / splitSize) + 1;
    if (folder.unfinishedPart.has_value())
        return cutParts(run, k, length);
    if (folder.restOf00 > 0) {
        // A join in place stopped within part k: "00" holds a copy of its first bytes.
        if (auto cut = cutMovedFile(run, k * splitSize); !cut)
            return messages::cutFailed(cut.error(), partName(static_cast<int64_t>(k)),
                                       run.whereItIs());
    }
    run.cutParts.push_back(static_cast<int64_t>(k));
    return cutParts(run, k - 1, k * splitSize);
}

// Finishes a split in place that stopped: the parts below the one that continues "00"
// are leftovers and go; that part is written again from "00" (a kill may have left it
// short, a power cut anything), unless it is longer than the rest of "00", which a join in
// place leaves; then the cuts go on down to part 01.
JobStatus resumeSplit(InPlaceRun& run, const std::string& folderPath)
{
    JobHost& host = *run.host;
    auto read = readFolderToJoin(host, folderPath, FolderJob::other);
    if (!read)
        return std::move(read).error();
    const SplitFolder folder = std::move(read->folder);
    // Stopped before its move, where the volume has no no-replace rename: the split begins
    // again from the file, which replaces the placeholder, once the folder is let go.
    if (!folder.reservedFor.empty()) {
        if (auto closed = run.fileSystem.close(read->held); !closed)
            return messages::folderNotRead(closed.error(), FolderJob::other);
        run.path = folder.reservedFor;
        return splitInPlace(run);
    }
    if (!folder.isSplitFolder())
        return JobFailure::status(messages::notASplitFolder(folder.problem, FolderJob::other));
    if (folder.state == SplitFolderState::complete) {
        host.printLine(messages::kNothingToResume);
        return {};
    }
    QUORVEL_TRY(checkCutsFilesSafely(host, folder.path, "resumed split"));
    QUORVEL_TRY(holdStoppedSplit(run, folder, std::move(read->held)));
    QUORVEL_TRY(removeLeftovers(run, folder));
    return goOnCutting(run, folder);
}

// Finishes a split in place that was cut short, from the folder it left: the parts it had
// not finished are written again from "00" and the cuts go on down to part 01. A split
// that is complete already is left as it is.
JobStatus resumeSplitJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    InPlaceRun run(host, {});
    auto resumed = resumeSplit(run, request.path);
    if (resumed && run.movedFile.isOpen()) {
        if (auto closed = run.fileSystem.close(run.movedFile); !closed)
            resumed = messages::partNotSaved(closed.error(), partName(0));
        else
            resumed = checkStillInPlace(*host, run.held);
        if (resumed)
            markForCardReaders(*host, run.held.folder, run.held.path);
    }
    return endCancelled(run, std::move(resumed));
}

// Moves the file into its output folder as part "00", then copies the parts out of it
// from its end, the last one first, cutting the file behind each part once that part is
// on stable storage. At every moment, also after a power cut, "00" followed by the
// finished parts is the whole file.
JobStatus splitInPlaceJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    InPlaceRun run(host, request.path);
    return endCancelled(run, splitInPlace(run));
}

}  // namespace

const JobDescription& splitInPlaceDescription()
{
    static const JobDescription job{
        .kind = JobKind::splitInPlace,
        .completedAs = CompletedAs::split,
        .completedMessage = messages::kSplitCompleted,
        .run = &splitInPlaceJob,
    };
    return job;
}

const JobDescription& resumeSplitDescription()
{
    static const JobDescription job{
        .kind = JobKind::resumeSplit,
        .takesFolder = true,
        .completedAs = CompletedAs::split,
        .completedMessage = messages::kSplitCompleted,
        .run = &resumeSplitJob,
    };
    return job;
}

}  // namespace quorvel
