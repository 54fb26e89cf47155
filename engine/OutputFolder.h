#pragma once

#include "JobContext.h"
#include "JobFailure.h"

#include <cstdint>
#include <string>

namespace quorvel {

// The folder a job writes its parts into: made by the job itself, held open and locked
// from before anything is written until the job ends, so that parts are created through
// the descriptor and a folder renamed or replaced meanwhile is noticed, not written into.
struct HeldFolder {
    std::string path;
    File folder;
    FileInfo identity;
};

enum class FolderUse {
    // The output folder itself: a split in place moves the file into it. It is made as
    // "Title_split.nsp.new", held, and renamed into place.
    final,
    // A folder beside it that is renamed to the output folder once every part is durable,
    // so that a folder of that name always holds a whole split.
    unfinished,
};

// "Title_split.nsp.partial": where a split a copy writes until it is whole. Where that
// name would be too long for the volume (`kind`, that of the folder around it), the output
// folder's name is cut before the suffix.
inline constexpr const char* kUnfinishedSuffix = ".partial";
std::string unfinishedFolderPath(const std::string& outputFolder, const VolumeKind& kind);

// The kind of the volume that holds the folder the output folder goes into; a POSIX one,
// whose names are the strictest in length, where it cannot be told.
VolumeKind kindAround(FileSystem& fileSystem, const std::string& outputFolder);

// What preparing the output folder removes, and so gives back, before anything is written:
// the old folder of parts where it may be replaced (a complete split, an empty folder), a
// file that stands at its name, and a leftover unfinished folder. What the job would
// refuse to remove, or cannot measure, counts nothing.
struct FreedFirst {
    uint64_t oldParts = 0;
    uint64_t fileInTheWay = 0;
    uint64_t total() const { return oldParts + fileInTheWay; }
};
FreedFirst freedByPreparing(JobContext& host, const std::string& outputFolder,
                            const VolumeKind& kind);

// Replaces what stands at `outputFolder` (and, for an unfinished folder, a leftover one of
// the same file) with a new empty folder that the job holds: a plain file, an empty folder
// or a complete split. A folder that another job holds, one that holds an interrupted split
// or join in place, and one that is no split folder are left alone and the job is refused,
// saying what the folder holds.
JobResult<HeldFolder> prepareOutputFolder(JobContext& host, const std::string& outputFolder,
                                          FolderUse use);

// Whether the file at `filePath` lies somewhere below the folder at `folder`, however either
// path is spelt (links, "..").
bool liesWithin(FileSystem& fileSystem, const std::string& filePath, const std::string& folder);

// Takes the input file's lock, or says that another job has it.
JobStatus lockInput(JobContext& host, const File& input);

// Fails unless the folder's path still names the folder the job made and holds; the
// message then says where its parts are now.
JobStatus checkStillInPlace(JobContext& host, const HeldFolder& held);

}  // namespace quorvel
