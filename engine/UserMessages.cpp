/*
 * Turns what went wrong in a split or a join into the sentences a user reads. Functions returning
 * an Error take one from a failed step and attach a sentence through worded(); those returning a
 * string word refusals, report lines or pieces of other sentences. Nothing here looks at the disk:
 * claims such as "Nothing was changed." are fixed text, so a caller must pick the function that
 * fits how far its job has got. For jobs in place, splitLeftItIn() and joinLeftItIn() build the
 * sentence on where the file lies, which other functions take as `whereItIs`.
 */
#include "UserMessages.h"

#include "Messages.h"
#include "OutputLayout.h"
#include "platform/QuotedName.h"

#include <cerrno>

namespace quorvel::messages {
namespace {

// The error passed in stays as it was; the sentence is on the Error returned, so a caller must
// pass that one on.
Error worded(const Error& error, const std::string& sentence)
{
    return error.withUserMessage(sentence);
}

// "/media/card/game.nsp" gives "game.nsp", and a path without a slash comes back whole. A path
// that ends in a slash gives an empty string, so callers pass paths without one.
std::string lastComponent(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The two endings must stay true for the moment of the refusal: both are for jobs stopped before
// their first change to the folder.
const char* nothingDone(FolderJob job)
{
    return job == FolderJob::join ? "Nothing was joined." : "Nothing was changed.";
}

// "…: No space left on device."
std::string because(const Error& error)
{
    // Brings its own colon and full stop. Text before it must end without punctuation, and a
    // sentence after it must start with a space.
    return ": " + error.reason() + ".";
}

// Which names the volume refuses, "exFAT does not allow", for a sentence on a name.
std::string fatRules(const VolumeKind& kind)
{
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // format that has no wording yet.
    switch (kind.format) {
    case VolumeFormat::fat: return "FAT does not allow";
    case VolumeFormat::exfat: return "exFAT does not allow";
    // Told as the rules applied: the volume may be a FAT card behind a driver that says
    // nothing of it.
    case VolumeFormat::posix:
    // These two leave the switch for the general text below, which names both families of rules.
    case VolumeFormat::unknown: break;
    }
    // Continues a sentence that ends in ", which ", so it starts with the subject and has no full
    // stop; the caller adds that after the closing bracket.
    return "FAT and exFAT do not allow (the volume, " + kind.type +
           ", does not tell which names it takes, so theirs are kept)";
}

}  // namespace

Error jobNotStarted(const Error& error)
{
    // The reason ends with a full stop, so the second sentence needs only its leading space.
    return worded(error, "The job could not be started" + because(error) + " Nothing was changed.");
}

Error freeSpaceNotMeasured(const Error& error)
{
    return worded(error, "The free space for the parts could not be measured" + because(error));
}

Error oldFolderNotRemoved(const Error& error)
{
    return worded(error, "The old output folder could not be removed" + because(error) +
                             " Nothing was split.");
}

std::string oldFolderInterrupted(const std::string& folderPath, const std::string& description,
                                 const std::string& nameTaken)
{
    // Left without a full stop on purpose: the clause on the taken name may still follow, and the
    // return line closes the sentence in both cases.
    std::string text = quotedName(folderPath) + " holds " + description +
                       ", which may be the only copy of its file, so a new split does not "
                       "replace it: finish that split, or put its file back";
    // Putting the file back needs its old name to be free. When another file has that name, the
    // advice alone would fail, so the user is told to move that file away first.
    if (!nameTaken.empty())
        text += " once " + quotedName(nameTaken) +
                ", which has the name it goes back to, is moved away";
    return text + ". Nothing was changed.";
}

std::string oldFolderNotASplitFolder(const std::string& folderPath, const std::string& problem)
{
    // `problem` lands inside brackets, so it must be a phrase without a full stop of its own.
    return quotedName(folderPath) +
           " is in the way of the folder of parts, and a split replaces only a complete split: "
           "it is not a split folder (" +
           problem + "). Move it away or remove it, then split again. Nothing was changed.";
}

Error outputFolderNotCreated(const Error& error)
{
    return worded(error, "The output folder could not be created" + because(error));
}

Error outputFolderNotSaved(const Error& error)
{
    return worded(error, "The output folder could not be saved" + because(error));
}

Error heldByAnotherJob(const Error& error)
{
    // Only the last component is shown: an error on "/home/u/game.nsp" names "game.nsp". The error
    // must therefore carry the path of the locked item itself, not of something inside it.
    return worded(error, quotedName(lastComponent(error.path())) +
                             " is being split by another Quorvel. Nothing was changed.");
}

Error folderMovedAway(const Error& error, const std::string& nowAt)
{
    // With no known new place the sentence can't tell a move from a removal, so it names both. An
    // empty `nowAt` must not reach the second form, which would quote an empty path.
    if (nowAt.empty())
        return worded(error, "The output folder was moved away or removed while the parts were "
                             "written, so the split was not completed.");
    return worded(error, "The output folder was moved away while the parts were written, so the "
                         "split was not completed. Its parts are now in " +
                             quotedName(nowAt) + ".");
}

Error inputNotOpened(const Error& error)
{
    return worded(error, "The file could not be opened for reading" + because(error));
}

Error inputNotMeasured(const Error& error)
{
    return worded(error, "The file could not be measured" + because(error));
}

Error inputNotClosed(const Error& error)
{
    return worded(error, "The file could not be closed after reading" + because(error));
}

Error inputNotRead(const Error& error, const std::string& partName)
{
    // Here and in the functions below, the parameter `partName` hides the function partName() that
    // turns a number into a name. Callers pass the finished name, and the function can't be called
    // in these bodies.
    return worded(error, "The file could not be read for part " + partName + because(error));
}

Error inputShrank(const Error& error, const std::string& partName)
{
    // The system's reason is left out, as in the other sentences on a file that changed: the
    // sentence itself tells the cause.
    return worded(error, "The file became shorter while part " + partName +
                             " was being written, so the split was stopped.");
}

Error inputChanged(const Error& error)
{
    return worded(error, "The file changed while it was being split; the parts do not hold it.");
}

std::string outputFileFailure(const std::string& folderPath, const std::string& fileName)
{
    // The path is joined with one slash, "out" and "00" giving "out/00", and nothing follows it,
    // not even a full stop, so the line ends with the path.
    return kOutputFileFailurePrefix + shownName(folderPath + "/" + fileName);
}

Error partNotCreated(const Error& error, const std::string& partName)
{
    return worded(error, "Part " + partName + " could not be created" + because(error));
}

Error partNotWritten(const Error& error, const std::string& partName)
{
    return worded(error, "Part " + partName + " could not be written" + because(error));
}

Error partNotSaved(const Error& error, const std::string& partName)
{
    return worded(error, "Part " + partName + " could not be saved" + because(error));
}

Error partChanged(const Error& error, const std::string& partName)
{
    // Blames another program, so it fits only a part that the job had finished writing and then
    // found altered.
    return worded(error, "Part " + partName +
                             " was changed by another program after it was "
                             "written, so the split was not completed.");
}

Error outputFolderNotPublished(const Error& error, const std::string& unfinished)
{
    // The finished parts still exist under the unfinished folder's path. That path comes from the
    // caller and not from the error, and it is the only thing that tells the user where to find
    // them.
    return worded(error, "The parts were written, but their folder could not be given its name" +
                             because(error) + " They are in " + quotedName(unfinished) + ".");
}

Error cancelledCopyNotRemoved(const Error& error)
{
    // Promises that the source is untouched, which holds for a split that copies. A cancelled
    // split in place uses inPlaceCancelled(), since its file has moved.
    return worded(error, "Split cancelled. The file was left as it was, but the unfinished parts "
                         "could not be removed" +
                             because(error));
}

std::string unfinishedRemoved(const std::string& unfinished)
{
    return "The unfinished parts in " + quotedName(unfinished) + " were removed.";
}

std::string unfinishedNotRemoved(const std::string& unfinished, const Error& error)
{
    return "The unfinished parts in " + quotedName(unfinished) + " could not be removed" +
           because(error);
}

Error destinationNotUsable(const Error& error)
{
    // Names the folder from error.path(), so the error must be about the chosen folder and not
    // about a file in it.
    return worded(error, "The parts cannot be written into " + quotedName(error.path()) +
                             because(error) + " Nothing was written.");
}

Error destinationNotAFolder(const Error& error)
{
    return worded(error, quotedName(error.path()) +
                             " is not a folder, so the parts cannot be written into it. Nothing "
                             "was written.");
}

Error destinationGone(const Error& error, const std::string& folder)
{
    // Takes the folder as an argument, unlike the two refusals above, so the sentence names the
    // chosen folder whatever path the failed step's error carries.
    return worded(error, quotedName(folder) +
                             " was removed or unmounted while the parts were written (was the "
                             "card taken out?), so the split was not completed. The file was "
                             "left as it was.");
}

std::string notEnoughFreeSpaceIn(const std::string& folder, uint64_t needed, uint64_t available,
                                 bool fileOnTheSameVolume, uint64_t freedFirst)
{
    // The numbers are printed as given. `needed` must already be doubled when the file lies on the
    // same volume: for a file of 6000 bytes the caller passes 12000 and the flag only adds the
    // explanation. `freedFirst` is told as coming on top of `available`, so it must not be counted
    // in it; at 0 its clause is dropped.
    return "Not enough free space in " + quotedName(folder) + ": the parts need " +
           std::to_string(needed) + " bytes there" +
           (fileOnTheSameVolume ? " (twice the file's size, as the file lies on the same volume)"
                                : "") +
           ", and " + std::to_string(available) + " bytes are free" +
           (freedFirst > 0
                ? ", " + std::to_string(freedFirst) + " more once the old parts there are removed"
                : "") +
           ".";
}

std::string destinationInSplitFolder(const std::string& destination, const std::string& splitFolder)
{
    // An empty `splitFolder` means that the destination is itself the folder of parts; otherwise
    // the outer folder is named, so that the user sees why a plain folder inside it is refused.
    const std::string where = splitFolder.empty()
                                  ? quotedName(destination) + " is a folder of parts"
                                  : quotedName(destination) + " lies in " +
                                        quotedName(splitFolder) + ", a folder of parts";
    return where + ": anything written there would keep it from joining back into its file. "
                   "Choose another folder. Nothing was written.";
}

std::string fileInOutputFolder(const std::string& filePath, const std::string& folder)
{
    return quotedName(filePath) + " lies in " + quotedName(folder) +
           ", which the split replaces with the new parts. Move the file out of it or choose "
           "another folder. Nothing was written.";
}

std::string nameNotValidOnFat(const std::string& name, const std::string& folder,
                              const VolumeKind& kind, const std::string& problem)
{
    // `problem` and fatRules() must read as one sentence. With "a ':'" on exFAT it becomes "its
    // name has a ':', which exFAT does not allow."
    return "The folder " + quotedName(name) + " cannot be made in " + quotedName(folder) +
           ": its name has " + problem + ", which " + fatRules(kind) +
           ". Rename the file or choose "
           "another folder. Nothing was written.";
}

std::string partTooLargeFor(const std::string& folder, const VolumeKind& kind, uint64_t largestFile,
                            uint64_t partSize)
{
    // Speaks of a limit known beforehand, so it fits only when `partSize` is greater than
    // `largestFile`. A limit found by trying is worded by partSizeRefusedIn().
    return "The parts cannot be written into " + quotedName(folder) + ": its volume's driver (" +
           kind.type + ") holds no file over " + std::to_string(largestFile) +
           " bytes, and a part is " + std::to_string(partSize) +
           " bytes. Mount the card with another driver or choose another folder. Nothing was "
           "written.";
}

std::string partSizeRefusedIn(const std::string& folder, const VolumeKind& kind, uint64_t partSize,
                              const Error& error)
{
    // Uses error.reason() directly, because the text of because() would put a full stop inside the
    // brackets.
    return "The parts cannot be written into " + quotedName(folder) + ": its volume (" + kind.type +
           ") holds no file of " + std::to_string(partSize) +
           " bytes, a part's size (a file made that long there was refused: " + error.reason() +
           "). Mount the card with another driver or choose another folder. Nothing was "
           "written.";
}

std::string probeNotRemoved(const Error& error)
{
    // The error's whole description is used rather than its reason alone, as the sentence names no
    // path itself. No full stop is added after it.
    return "The file made to find the longest file the volume holds could not be removed: " +
           error.description();
}

std::string archiveAttributeNotSet(const std::string& folder, const VolumeKind& kind,
                                   const std::string& reason)
{
    // In mtools "::" stands for the volume given with -i, so the mounted path is cut to its last
    // component: "/media/card/Game" becomes "::/Game". The device name is a placeholder for the
    // user to fill in.
    const std::string mattrib = "mtools' mattrib +a on the unmounted card (e.g. mattrib -i "
                                "/dev/sdX1 +a " +
                                quotedName("::/" + lastComponent(folder)) + ")";
    // No tool among Debian's packages sets an attribute on exFAT: mtools reads FAT only,
    // exfatprogs only makes, checks, labels and tunes volumes.
    const std::string noExfatTool = "no tool in this system's packages sets it on exFAT";
    // Each value continues the words "needs it" in the return below, so it starts with a space and
    // has no full stop.
    std::string how;
    switch (kind.format) {
    case VolumeFormat::exfat:
        how = " set on another system (on Windows, attrib +a), as " + noExfatTool;
        break;
    // The card may be FAT32 or exFAT here, so the FAT command is given with its condition and the
    // lack of a tool for exFAT is told as well.
    case VolumeFormat::unknown:
        how = " set with " + mattrib + " if the card is FAT32; what the card is could not be " +
              "told (" + kind.type + ", whose device could not be read), and " + noExfatTool;
        break;
    // Reached for fat and posix.
    default: how = " set with " + mattrib + ", or the card reader's own tool"; break;
    }
    return "The archive attribute of " + quotedName(folder) + " could not be set (" + reason +
           "); a reader that needs it to take the folder as one file needs it" + how + ".";
}

std::string cannotCutOn(const std::string& folder, const VolumeKind& kind, const std::string& job)
{
    // `job` follows the article "A", so it must be a noun phrase that starts with a consonant
    // sound, such as "split in place".
    return "A " + job + " cannot run in " + quotedName(folder) + ": its volume's driver (" +
           kind.type +
           ") does not write correctly into a file it has shortened, which the job needs. Use "
           "the copy instead, or mount the card with another driver. Nothing was changed.";
}

std::string freedFirst(uint64_t bytes)
{
    return "old parts to remove first: " + std::to_string(bytes);
}

std::string fileInTheWayFreed(const std::string& path, uint64_t bytes)
{
    return "a file to remove first, at the folder's name " + quotedName(path) + ": " +
           std::to_string(bytes);
}

Error partNotVerified(const Error& error, const std::string& partName, WrittenBy by)
{
    // The reason closes the first sentence, and the second names the job that failed, since both
    // kinds of job read back what they wrote.
    return worded(error, "Part " + partName + " could not be read back to verify it" +
                             because(error) + " The " +
                             (by == WrittenBy::split ? "split" : "join") + " was not completed.");
}

Error partReadBackDiffers(const Error& error, const std::string& partName, uint64_t offset,
                          WrittenBy by)
{
    // The two wordings differ in what the offset counts from, and the number is printed as given.
    // With parts of 1000 bytes, a difference at byte 5 of the second part is 5 for a split, but
    // 1005 for a join. A caller that passes the wrong one sends the user to the wrong byte.
    if (by == WrittenBy::join) {
        return worded(error, "Part " + partName +
                                 " did not read back as it was written into the joined file: "
                                 "the first byte that differs is at offset " +
                                 std::to_string(offset) +
                                 " of the joined file. The medium may be failing; the join was "
                                 "not completed.");
    }
    return worded(error, "Part " + partName +
                             " did not read back as it was written: the first "
                             "byte that differs is at offset " +
                             std::to_string(offset) +
                             " of the part. The medium may be failing; the split was not "
                             "completed.");
}

Error moveRefused(const Error& error)
{
    // True only while the file still has its old name. Once the move is made, the functions that
    // take `whereItIs` apply.
    return worded(error, "The file could not be moved into its output folder" + because(error) +
                             " It was left where it was.");
}

Error hasOtherNames(const Error& error)
{
    // Hard links are names of one and the same file, so cutting it through one name shortens it
    // under all of them.
    return worded(error, quotedName(lastComponent(error.path())) +
                             " has other names (hard links), which a split in place would cut "
                             "down to its first part; split a copy instead, or remove them.");
}

Error part00HasOtherNames(const Error& error)
{
    // error.path() must be that of "00" itself: from "/x/Game/00" the parent's last component
    // gives "Game". No parameter hides partName() here, so the function can be called.
    return worded(error, quotedName(partName(0)) + " in " +
                             quotedName(lastComponent(parentFolder(error.path()))) +
                             " has other names (hard links), which a join in place would "
                             "lengthen into the whole file; join a copy instead, or remove "
                             "them. Nothing was joined.");
}

Error fileNotOpenedToCut(const Error& error)
{
    return worded(error, "The file could not be opened for reading and writing" + because(error) +
                             " It was left where it was.");
}

Error moveNotSaved(const Error& error, const std::string& whereItIs)
{
    // `whereItIs` is a whole sentence with its own full stop, as splitLeftItIn() builds it, so
    // only a space is put before it.
    return worded(error, "The move into the output folder could not be saved" + because(error) +
                             " " + whereItIs);
}

Error moveNotFinished(const Error& error, const std::string& folder)
{
    // The file is told to be whole in the folder, so this fits only before anything has been cut
    // off "00".
    return worded(error, "The move of the file into " + quotedName(folder) +
                             " was not finished, and its old name could not be removed" +
                             because(error) + " The file is whole in it as '00'.");
}

Error movedFileNotOpened(const Error& error, const std::string& whereItIs)
{
    return worded(error, "The moved file could not be opened" + because(error) + " " + whereItIs);
}

Error movedFileChanged(const Error& error, const std::string& whereItIs)
{
    // Parts cut off before the change was noticed stay as they are, which is why `whereItIs` has
    // to list them.
    return worded(error, "The file changed while it was being split, so nothing more was cut "
                         "off it. " +
                             whereItIs);
}

Error cutFailed(const Error& error, const std::string& partName, const std::string& whereItIs)
{
    // The part is written before the file is cut, so after this failure the part's bytes exist
    // twice, in the part and at the end of the file, and none are lost.
    return worded(error, "Part " + partName +
                             " was written, but the file could not be shortened "
                             "behind it" +
                             because(error) + " " + whereItIs);
}

Error partFailedInPlace(const Error& error, const std::string& whereItIs)
{
    // Extends the text the error already gives instead of replacing it, so what was said of the
    // part stays and the file's place follows it.
    return worded(error, error.localizedDescription() + " " + whereItIs);
}

std::string splitLeftItIn(const std::string& folder, const std::vector<int64_t>& cut)
{
    std::string text = "The file now lies in " + quotedName(folder) + " as '00'";
    // Nothing was cut yet, so the file is whole and there is no list to add. The early return also
    // keeps the loop from ever seeing an empty list.
    if (cut.empty())
        return text + ".";
    text += ", followed by the finished part";
    text += cut.size() > 1 ? "s" : "";
    // Parts are cut from the end of the file, so `cut` runs backwards and is read from its back to
    // list them in rising order. For {3, 2}, i = 0 takes cut[1], part 2, and i = 1 takes cut[0],
    // part 3. The index can't wrap below zero, as i stays under size().
    for (size_t i = 0; i < cut.size(); ++i)
        text += (i == 0 ? " " : ", ") + partName(cut[cut.size() - 1 - i]);
    return text + ".";
}

std::string joinLeftItIn(const std::string& folder, const std::vector<int64_t>& remaining)
{
    std::string text = "The file lies in " + quotedName(folder) + " as '00'";
    // Must come before the uses of front() and back() below, which are undefined on an empty
    // vector.
    if (remaining.empty())
        return text + ".";
    if (remaining.size() == 1)
        return text + ", followed by part " + partName(remaining.front()) + ".";
    // Two parts are joined by "and", three or more are given as a range: {1, 2, 3} names parts 1
    // and 3 with "to" between them. Only the ends are shown, so the list must be in rising order
    // without gaps.
    const std::string join = remaining.size() == 2 ? " and " : " to ";
    return text + ", followed by parts " + partName(remaining.front()) + join +
           partName(remaining.back()) + ".";
}

std::string inPlaceCancelled(const std::string& whereItIs)
{
    return "Split cancelled. " + whereItIs;
}

std::string notASplitFolder(const std::string& problem, FolderJob job)
{
    // `problem` is a phrase without a full stop, which is added here before the closing sentence.
    return "This is not a split folder: " + problem + ". " + nothingDone(job);
}

std::string joinedFileExists(const std::string& filePath)
{
    return quotedName(filePath) +
           " already exists, and a join never replaces a file. Nothing was joined.";
}

std::string notEnoughSpaceToJoin(uint64_t needed, uint64_t available, bool inPlace)
{
    // The first literal is made a std::string because two C strings can't be added with +. In
    // place, parts are appended and removed one after another, so only the largest needs room
    // twice; a copy needs room for the whole file.
    return std::string("Not enough free space to join ") + (inPlace ? "in place" : "a copy") +
           ": it needs " + std::to_string(needed) + " bytes free" +
           (inPlace ? " for the largest part" : " for the file") + ", and " +
           std::to_string(available) + " are. Nothing was joined.";
}

Error joinDestinationNotUsable(const Error& error)
{
    return worded(error, "The file cannot be joined into " + quotedName(error.path()) +
                             because(error) + " Nothing was joined.");
}

Error joinDestinationNotAFolder(const Error& error)
{
    return worded(error, quotedName(error.path()) +
                             " is not a folder, so the file cannot be joined into it. Nothing "
                             "was joined.");
}

Error joinDestinationGone(const Error& error, const std::string& folder)
{
    // The promise about the parts holds for a join that copies, which only reads them. A join in
    // place lengthens "00" and removes parts.
    return worded(error, quotedName(folder) +
                             " was removed or unmounted while the file was joined into it (was "
                             "the card taken out?), so the join was not completed. The parts "
                             "are as they were.");
}

std::string notEnoughFreeSpaceToJoinIn(const std::string& folder, uint64_t needed,
                                       uint64_t available)
{
    return "Not enough free space in " + quotedName(folder) + ": the joined file needs " +
           std::to_string(needed) + " bytes there, and " + std::to_string(available) +
           " bytes are free. Nothing was joined.";
}

std::string joinedNameTooLong(const std::string& name, const std::string& folder, size_t length,
                              const char* unit, size_t longest)
{
    // `length` and `longest` must be in the same unit, as `unit` is printed only once: 260,
    // "bytes" and 255 give "would be 260 bytes long, and a name there may have 255".
    return "The joined file's name is too long for " + quotedName(folder) + ": " +
           quotedName(name) + " would be " + std::to_string(length) + " " + unit +
           " long, and a name there may have " + std::to_string(longest) +
           ". Rename the folder of parts or choose another folder. Nothing was joined.";
}

std::string joinedNameNotValidOnFat(const std::string& name, const std::string& folder,
                                    const VolumeKind& kind, const std::string& problem)
{
    // Mirrors nameNotValidOnFat(), but the advice is to rename the folder of parts rather than the
    // file, which does not exist yet.
    return "The file " + quotedName(name) + " cannot be made in " + quotedName(folder) +
           ": its name has " + problem + ", which " + fatRules(kind) +
           ". Rename the folder of parts or choose another folder. Nothing was joined.";
}

std::string joinedFileTooLargeFor(const std::string& folder, const VolumeKind& kind,
                                  uint64_t largestFile, uint64_t fileSize)
{
    return "The file cannot be joined into " + quotedName(folder) + ": its volume's driver (" +
           kind.type + ") holds no file over " + std::to_string(largestFile) +
           " bytes, and the joined file is " + std::to_string(fileSize) +
           " bytes. Choose another folder. Nothing was joined.";
}

std::string joinedFileSizeRefusedIn(const std::string& folder, const VolumeKind& kind,
                                    uint64_t fileSize, const Error& error)
{
    // As in partSizeRefusedIn(), the bare reason goes inside the brackets, without the punctuation
    // of because().
    return "The file cannot be joined into " + quotedName(folder) + ": its volume (" + kind.type +
           ") holds no file of " + std::to_string(fileSize) +
           " bytes, the joined file's size (a file made that long there was refused: " +
           error.reason() + "). Choose another folder. Nothing was joined.";
}

std::string unfinishedFileRemoved(const std::string& path)
{
    return "The unfinished file " + quotedName(path) + " was removed.";
}

std::string unfinishedFileNotRemoved(const std::string& path, const Error& error)
{
    return "The unfinished file " + quotedName(path) + " could not be removed" + because(error);
}

std::string joinCancelled(const std::string& whereItIs)
{
    // `whereItIs` must be a full sentence: joinLeftItIn() gives one for a join in place.
    return std::string(kJoinCancelled) + " " + whereItIs;
}

Error folderNotRead(const Error& error, FolderJob job)
{
    // The job decides only the last sentence. The default in the header is a join, so any other
    // job has to pass FolderJob::other or the user reads of a join that was never asked for.
    return worded(error, "The folder could not be read" + because(error) + " " + nothingDone(job));
}

Error joinSpaceNotMeasured(const Error& error)
{
    return worded(error,
                  "The free space for the joined file could not be measured" + because(error));
}

Error joinedFileNotCreated(const Error& error)
{
    return worded(error, "The joined file could not be created" + because(error));
}

Error joinedFileNotSaved(const Error& error)
{
    return worded(error, "The joined file could not be saved" + because(error));
}

Error joinedFileNotMoved(const Error& error)
{
    return worded(error, "The joined file could not be given its name" + because(error));
}

Error folderChanged(const Error& error)
{
    // The sentence does not say what changed; the details stay with the error it is attached to.
    return worded(error, "The folder changed while it was being joined, so the join was stopped.");
}

Error partNotJoined(const Error& error, const std::string& partName, const std::string& target)
{
    // The side is looked at first, so a failure in writing is always told as one, even with code
    // 0. `target` is put in unquoted, so the caller words it as it should read in the sentence.
    if (error.side() == CopySide::target)
        return worded(error,
                      "Part " + partName + " could not be written into " + target + because(error));
    // A check of the job's own, not a system call: the part ended before its length.
    if (error.code() == 0)
        return worded(error,
                      "Part " + partName +
                          " became shorter while it was being joined, so the join was stopped.");
    // What is left is a failure of the system while reading the part, so there is a reason worth
    // showing.
    return worded(error, "Part " + partName + " could not be read" + because(error));
}

Error partNotRemoved(const Error& error, const std::string& partName)
{
    // The part's bytes are in the joined file already, so the part left behind is a second copy
    // and not a loss.
    return worded(error,
                  "Part " + partName + " was joined, but could not be removed" + because(error));
}

Error joinedFolderNotRemoved(const Error& error, const std::string& filePath)
{
    // The join itself succeeded. The sentence starts with where the file is, so that the user does
    // not take a leftover empty folder for a failed join.
    return worded(error, "The file was joined to " + quotedName(filePath) +
                             ", but its empty folder could not be removed" + because(error));
}

std::string folderHolds(const std::string& folderPath, const std::string& description)
{
    return quotedName(folderPath) + ": " + description;
}

std::string notOpened(const std::string& path, NotTaken why, const std::string& detail)
{
    const std::string name = quotedName(path);
    // `detail` is used by the first two cases only and ignored by the others. For notASplitFolder
    // it follows "is", so it has to begin like "not a split folder: ...". In both cases the full
    // stop is added here.
    switch (why) {
    case NotTaken::unreadable: return name + " could not be opened: " + detail + ".";
    case NotTaken::notASplitFolder: return name + " is " + detail + ".";
    case NotTaken::plainFolder: return name + " is a folder, not an .nsp file or a split folder.";
    case NotTaken::notRegular: return name + " is not a regular file.";
    // Leaves the switch so that the last return serves this case and also ends the function with a
    // value on each path.
    case NotTaken::notNsp: break;
    }
    return name + " is not an .nsp file.";
}

std::string joinedInto(const std::string& filePath)
{
    // A line of its own without a full stop, unlike the sentences above.
    return "Joined into " + quotedName(filePath);
}

std::string folderNameTooLong(const std::string& folderName, size_t length, const char* unit,
                              size_t longest)
{
    // The name measured is that of the folder to be made, not of the file, so both appear: the
    // folder's name with its length, and the advice to shorten the file's name.
    return "The file's name is too long for the folder of its parts: " + quotedName(folderName) +
           " would be " + std::to_string(length) + " " + unit +
           " long, and a name there may have " + std::to_string(longest) +
           ". Give the file a shorter name and split it again. Nothing was changed.";
}

}  // namespace quorvel::messages
