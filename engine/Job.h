#pragma once

#include "SplitFolder.h"

#include <optional>
#include <string>

namespace quorvel {

enum class JobKind { splitACopy, splitInPlace, resumeSplit, joinACopy, joinInPlace, compare };

// What a front end asks of the engine: one job on one file or folder.
struct JobRequest {
    JobKind kind = JobKind::splitACopy;
    // The file a split takes, or the folder of parts a resume, a join or a comparison takes.
    std::string path;
    // A split a copy or a join a copy: the folder that receives the folder of parts or the
    // joined file, with its links resolved (one that is itself a link is refused); empty for
    // beside the file or the folder.
    std::string destination;
    // Each part, once durable, is read back from the medium and compared with its source.
    bool verify = false;
    // A job that takes a file beside its folder, such as a comparison: that file.
    std::string givenFile;
    // A split a copy into a destination, of a file the user named by a link: the path
    // they gave, whose name the folder of parts takes there; empty, and left out by most
    // requests, for the file's own name.
    std::string nameGiven = {};
};

// Where a split puts the parts of the request's file: beside the file, or in its
// destination under the name the user gave the file.
std::string splitFolderOf(const JobRequest& request);

// Where a join puts the file of the request's folder: beside the folder, or in its
// destination under the same name; empty for a folder not named as a split names one.
std::string joinedFileOf(const JobRequest& request);

// How a job ended: completed, or why not, for the front ends to act on.
enum class JobEnd {
    completed,
    // Refused before anything was changed.
    refused,
    // Refused for want of free space; the outcome's space tells the figures.
    lowSpace,
    // Refused because the folder of parts holds a split or a join in place that stopped.
    stoppedJobInTheWay,
    // The user asked the job to stop.
    cancelled,
    // A call on the job's own files failed.
    fileSystem,
    // The folder the user chose to write into went away (a card pulled).
    destination,
    // Making a part durable, or the cut behind it, failed while the next part was copied.
    barrierFailed,
    // A comparison found a part missing, of the wrong length or with other bytes.
    partsDiffer,
};

// A refusal: the job ended before it changed anything, by its own rule.
bool isRefusal(JobEnd end);

// Where the room a job lacked was measured: beside its file (or folder), or in the folder
// the user chose for the parts.
enum class SpaceAt { besideTheFile, chosenFolder };

// The figures behind a refusal for want of room, in the engine's rule: a copy beside the
// file needs twice the file, a split in place one part, a chosen folder the parts' room
// there (and the file's too where it lies on the same volume), a join the file or its
// largest part.
struct SpaceShortfall {
    SpaceAt where = SpaceAt::besideTheFile;
    // The folder whose volume lacks the room.
    std::string folder;
    uint64_t needed = 0;
    uint64_t available = 0;
    // Removed there before the parts are written.
    uint64_t freedFirst = 0;
    // The file lies on the same volume, so the room asked is twice the file's size.
    bool twiceTheFile = false;
};

// How a job ended, posted after its last status operation: the front ends decide from it
// alone what comes next.
struct JobOutcome {
    JobRequest request;
    JobEnd end = JobEnd::fileSystem;
    // The job did not complete, wrote no byte, and the file (for a job on a folder, the
    // folder of parts) is where it was: a refusal, or a failure before the first byte.
    bool changedNothing = false;
    // The text of the last status operation, as the status line shows it.
    std::string message;
    // Where the file belongs: the file a split took, or where a join puts it.
    std::string filePath;
    // A regular file stands at filePath now.
    bool fileIsThere = false;
    // The folder of parts the job worked on.
    std::string folderPath;
    // That folder as the split-folder model reads it after the job, when it is one.
    std::optional<SplitFolder> folderLeft;
    // A refusal for want of room (JobEnd::lowSpace): its figures.
    std::optional<SpaceShortfall> space;
    // The volume of the folder could not be reached when the job ended (a card pulled, its
    // driver gone): fileIsThere and folderLeft tell nothing of what is on it.
    bool volumeGone = false;
    // What the job wrote and left behind where it could not remove it, such as a split a
    // copy's unfinished folder on a card that was pulled: empty when it left nothing.
    std::string leftBehind;
};

}  // namespace quorvel
