#pragma once

#include "platform/Error.h"
#include "platform/VolumeKind.h"

#include <cstdint>
#include <string>
#include <vector>

// The sentences a user reads when a job fails, in one place beside the fixed texts of
// Messages.h. Each takes the platform's error (what, where, why) and says what it meant
// for the job.
namespace quorvel {

// Who wrote what a job reads back: a split its part, or a join a part's bytes into the
// file it builds.
enum class WrittenBy { split, join };

// The job a folder of parts was given to, for the refusals that come before it changes
// anything: nothing was joined, or (a resume, any other job) nothing was changed.
enum class FolderJob { join, other };

}  // namespace quorvel

namespace quorvel::messages {

Error jobNotStarted(const Error& error);
Error freeSpaceNotMeasured(const Error& error);
Error oldFolderNotRemoved(const Error& error);
// The folder of parts a split would replace holds an interrupted split or join in place,
// which may be the only copy of its file. `description` says what it holds; `nameTaken` is
// the file that now has the name the file would be put back as, or empty.
std::string oldFolderInterrupted(const std::string& folderPath, const std::string& description,
                                 const std::string& nameTaken);
// What stands where the folder of parts goes is a folder but no split; `problem` says why.
std::string oldFolderNotASplitFolder(const std::string& folderPath, const std::string& problem);
Error outputFolderNotCreated(const Error& error);
Error outputFolderNotSaved(const Error& error);
// The file or folder is locked by another job; the error's path names it.
Error heldByAnotherJob(const Error& error);
// `nowAt` is where the folder is now, empty when that is unknown.
Error folderMovedAway(const Error& error, const std::string& nowAt);

Error inputNotOpened(const Error& error);
Error inputNotMeasured(const Error& error);
Error inputNotClosed(const Error& error);
Error inputNotRead(const Error& error, const std::string& partName);
Error inputShrank(const Error& error, const std::string& partName);
Error inputChanged(const Error& error);

// "could not create output file at path: FOLDER/NAME", the path quoted only where a byte
// of it would break the line.
std::string outputFileFailure(const std::string& folderPath, const std::string& fileName);
Error partNotCreated(const Error& error, const std::string& partName);
Error partNotWritten(const Error& error, const std::string& partName);
Error partNotSaved(const Error& error, const std::string& partName);
// A part whose length is not what the job wrote: another program changed it.
Error partChanged(const Error& error, const std::string& partName);
// The finished parts could not be renamed to the output folder; they lie in `unfinished`.
Error outputFolderNotPublished(const Error& error, const std::string& unfinished);
Error cancelledCopyNotRemoved(const Error& error);
// The account's lines where a split a copy that failed removed its unfinished folder, or
// could not.
std::string unfinishedRemoved(const std::string& unfinished);
std::string unfinishedNotRemoved(const std::string& unfinished, const Error& error);

// A split a copy into a folder the user chose. The error's path names that folder.
Error destinationNotUsable(const Error& error);
Error destinationNotAFolder(const Error& error);
// The folder was removed or its volume unmounted (a card pulled) during the split.
Error destinationGone(const Error& error, const std::string& folder);
// `freedFirst` is what the job removes there before it writes.
std::string notEnoughFreeSpaceIn(const std::string& folder, uint64_t needed, uint64_t available,
                                 bool fileOnTheSameVolume, uint64_t freedFirst = 0);
// The chosen folder lies inside the folder of parts `splitFolder`, or is one itself when
// that is empty.
std::string destinationInSplitFolder(const std::string& destination,
                                     const std::string& splitFolder);
// The file lies in the folder a split into the chosen folder would replace.
std::string fileInOutputFolder(const std::string& filePath, const std::string& folder);
// `problem` says which character, as fatNameProblem does.
std::string nameNotValidOnFat(const std::string& name, const std::string& folder,
                              const VolumeKind& kind, const std::string& problem);
// The volume's driver holds no file as long as a part.
std::string partTooLargeFor(const std::string& folder, const VolumeKind& kind, uint64_t largestFile,
                            uint64_t partSize);
// The volume refused to hold a file of a part's size when one was made there; `error` says
// how.
std::string partSizeRefusedIn(const std::string& folder, const VolumeKind& kind, uint64_t partSize,
                              const Error& error);
// The account's line where the file made to find that could not be removed.
std::string probeNotRemoved(const Error& error);
// The account's line where a folder of parts on a FAT or exFAT volume could not be given
// the archive attribute that some readers of such folders require; `reason` is why.
std::string archiveAttributeNotSet(const std::string& folder, const VolumeKind& kind,
                                   const std::string& reason);
// A job in place refused on a volume whose driver cannot cut a file safely.
std::string cannotCutOn(const std::string& folder, const VolumeKind& kind, const std::string& job);
// The account's line where the free space was counted with a leftover the job removes.
std::string freedFirst(uint64_t bytes);
// The same, where what the job removes is a file standing at the folder's name `path`.
std::string fileInTheWayFreed(const std::string& path, uint64_t bytes);
// The account's line where the volume tells no free space at all.
inline constexpr const char* kFreeSpaceUntold = "free space: not told by the volume";

// Reading back from the medium what a job wrote.
Error partNotVerified(const Error& error, const std::string& partName,
                      WrittenBy by = WrittenBy::split);
// `offset` is that of the first byte that differs, counted from the start of what was
// written: the part for a split, the joined file for a join.
Error partReadBackDiffers(const Error& error, const std::string& partName, uint64_t offset,
                          WrittenBy by = WrittenBy::split);

// Where a job in place that stopped left the file: as "00" in `folder`, followed by the
// parts a split cut off it so far (`cut`, the last part first), or by the parts a join
// had still to append (`remaining`, in order). Every later failure of the job ends so.
std::string splitLeftItIn(const std::string& folder, const std::vector<int64_t>& cut);
std::string joinLeftItIn(const std::string& folder, const std::vector<int64_t>& remaining);

// Split in place: `whereItIs` is the sentence that tells where the file now lies.
Error moveRefused(const Error& error);
Error hasOtherNames(const Error& error);
// The same of "00" before a join in place, which would lengthen every name of it.
Error part00HasOtherNames(const Error& error);
Error fileNotOpenedToCut(const Error& error);
Error moveNotSaved(const Error& error, const std::string& whereItIs);
// The old name of a file whose move into `folder` was not finished could not be dropped.
Error moveNotFinished(const Error& error, const std::string& folder);
Error movedFileNotOpened(const Error& error, const std::string& whereItIs);
Error movedFileChanged(const Error& error, const std::string& whereItIs);
Error cutFailed(const Error& error, const std::string& partName, const std::string& whereItIs);
Error partFailedInPlace(const Error& error, const std::string& whereItIs);
std::string inPlaceCancelled(const std::string& whereItIs);

// Joins. `problem` is why SplitFolder refused a folder.
std::string notASplitFolder(const std::string& problem, FolderJob job = FolderJob::join);
std::string joinedFileExists(const std::string& filePath);
std::string notEnoughSpaceToJoin(uint64_t needed, uint64_t available, bool inPlace);
// The folder a split needs would have a longer name than a folder may have.
// `length` is counted in `unit`, as the volume counts it.
std::string folderNameTooLong(const std::string& folderName, size_t length, const char* unit,
                              size_t longest);
std::string joinCancelled(const std::string& whereItIs);
Error folderNotRead(const Error& error, FolderJob job = FolderJob::join);
Error joinSpaceNotMeasured(const Error& error);
Error joinedFileNotCreated(const Error& error);
Error joinedFileNotSaved(const Error& error);
Error joinedFileNotMoved(const Error& error);
Error folderChanged(const Error& error);
// A join a copy into a folder the user chose, `folder`; the errors' paths name it.
Error joinDestinationNotUsable(const Error& error);
Error joinDestinationNotAFolder(const Error& error);
// The folder was removed or its volume unmounted (a card pulled) during the join.
Error joinDestinationGone(const Error& error, const std::string& folder);
std::string notEnoughFreeSpaceToJoinIn(const std::string& folder, uint64_t needed,
                                       uint64_t available);
// The joined file's name `name` is longer there than the volume takes; `length` is counted in
// `unit`, as the volume counts it.
std::string joinedNameTooLong(const std::string& name, const std::string& folder, size_t length,
                              const char* unit, size_t longest);
// `problem` says which character, as fatNameProblem does.
std::string joinedNameNotValidOnFat(const std::string& name, const std::string& folder,
                                    const VolumeKind& kind, const std::string& problem);
// The volume's driver holds no file as long as the joined one.
std::string joinedFileTooLargeFor(const std::string& folder, const VolumeKind& kind,
                                  uint64_t largestFile, uint64_t fileSize);
// The volume refused to hold a file of the joined file's size when one was made there.
std::string joinedFileSizeRefusedIn(const std::string& folder, const VolumeKind& kind,
                                    uint64_t fileSize, const Error& error);
// The account's lines where a join into a chosen folder that failed removed the file it was
// writing there, or could not.
std::string unfinishedFileRemoved(const std::string& path);
std::string unfinishedFileNotRemoved(const std::string& path, const Error& error);
// A part's bytes could not be moved into `target` (the joined file, or "00"): told by
// the side that failed, the target written (CopySide::target) or else the part read.
Error partNotJoined(const Error& error, const std::string& partName, const std::string& target);
Error partNotRemoved(const Error& error, const std::string& partName);
Error joinedFolderNotRemoved(const Error& error, const std::string& filePath);

// A split folder as the window and the command line show it: "PATH: 3 parts, complete",
// where `description` is SplitFolder::description().
std::string folderHolds(const std::string& folderPath, const std::string& description);
// Why the window takes neither a file nor a folder at `path`, however it was named to it:
// dropped, opened, or given on its command line. `detail` is the system's reason for
// `unreadable`, and what the folder is not for `notASplitFolder` ("not a split folder: …").
enum class NotTaken { unreadable, notASplitFolder, plainFolder, notRegular, notNsp };
std::string notOpened(const std::string& path, NotTaken why, const std::string& detail = {});
// What a completed job made, for the window's detail line.
std::string joinedInto(const std::string& filePath);

}  // namespace quorvel::messages
