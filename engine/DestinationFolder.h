#pragma once

#include "JobContext.h"
#include "JobFailure.h"
#include "UserMessages.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// A folder the user chose for a split a copy's output folder or a join a copy's file,
// typically the root of a card: what it was when the job started, so that a card pulled or
// a folder removed meanwhile is told as such and not as the failed write it causes.
struct DestinationFolder {
    std::string path;
    FileInfo identity;
    // The file's own folder is on the same device, so the parts and the file share its
    // free space.
    bool sharesTheFilesVolume = false;
    // What the mount table says of its volume: its name rules and the longest file it holds.
    VolumeKind kind;
    // Where the kind does not tell the longest file, why a file of the size probed (a
    // part's, or the joined file's) was refused there, once probeLargestFile found it.
    std::optional<Error> partSizeRefused = std::nullopt;
};

// Fails unless `path` names a folder (not a link to one) that is no folder of parts and lies
// in none, worded for the user as what `by` writes there.
JobResult<DestinationFolder> findDestination(JobContext& host, const std::string& path,
                                             const std::string& filePath,
                                             WrittenBy by = WrittenBy::split);

// What the parts of a file of `fileSize` bytes take on a volume of `kind`: on FAT and
// exFAT whole clusters, with their folder and the publish step's placeholder.
unsigned __int128 roomForParts(const VolumeKind& kind, uint64_t fileSize, uint64_t partSize);
// What a split of a file of `fileSize` bytes into `destination` needs free there: the
// parts' room, and the file's size too where the file lies on the same volume.
unsigned __int128 roomNeededIn(const DestinationFolder& destination, uint64_t fileSize,
                               uint64_t partSize);

// The parts need the file's size there, or twice that on the file's own volume; on FAT and
// exFAT, as the volume allocates them, with their folder and the publish step's placeholder.
// `freedFirst` is what the job removes there before it writes (its own leftover).
JobStatus checkRoomIn(const DestinationFolder& destination, uint64_t fileSize, uint64_t partSize,
                      uint64_t freeBytes, uint64_t freedFirst);

// What a file of `fileSize` bytes takes on a volume of `kind`: on FAT and exFAT whole
// clusters, with one more for the names the publish step adds to the folder that holds it.
unsigned __int128 roomForFile(const VolumeKind& kind, uint64_t fileSize);

// Refuses, before anything is looked up there, a joined file's name that the destination's
// volume cannot hold: longer than it takes, or one FAT's name rules refuse.
JobStatus checkJoinedNameFits(const DestinationFolder& destination, const std::string& fileName);

// Refuses, before anything is written, a joined file longer than the destination's driver
// holds, or one it lacks the room for. `freeBytes` is empty where the volume tells none.
JobStatus checkJoinedFileFits(const DestinationFolder& destination, uint64_t fileSize,
                              std::optional<uint64_t> freeBytes);

// Refuses an output folder name longer than the volume takes, and on a volume with FAT's
// name rules one that it cannot hold; on one whose driver holds shorter files than
// `partSize`, refuses the split.
JobStatus checkVolumeTakes(const DestinationFolder& destination, const std::string& folderName,
                           uint64_t partSize);

// Where the destination's kind does not tell the longest file it holds, finds whether it
// holds one of `partSize` bytes by what it does: a file made there and lengthened to that
// size at once, sparse where files may be, and removed before anything else is done.
void probeLargestFile(JobContext& host, DestinationFolder& destination, uint64_t partSize);

// Whether the path still names the folder the job started with, on the same volume.
bool isStillThere(JobContext& host, const DestinationFolder& destination);

}  // namespace quorvel
