#pragma once

#include "JobContext.h"
#include "JobFailure.h"
#include "SplitFolder.h"
#include "UserMessages.h"

#include <string>

namespace quorvel {

// The steps both joins take before they touch anything.

// A folder read by the model, held open and locked from before it was read until the job
// ends: no other job splits, resumes or joins it meanwhile.
struct FolderToJoin {
    SplitFolder folder;
    File held;
};

// Locks the folder, reads it by the model and prints what it holds: "PATH: 3 parts,
// complete". A folder that another job holds is refused before it is read; a refusal ends
// as `job` ends it.
JobResult<FolderToJoin> readFolderToJoin(JobContext& host, const std::string& folderPath,
                                         FolderJob job = FolderJob::join);

// Refuses a folder that holds no file, and a file name that is taken beside it: a join
// never replaces anything.
JobStatus checkJoinable(JobContext& host, const SplitFolder& folder);

// Fails unless the part opened from `path` is still the file named there: a link or
// anything but a file put in its place since the folder was read is a change of the folder.
Status checkIsThePart(FileSystem& fileSystem, const File& opened, const std::string& path);

// Whether an item stands at `path`, a link or anything else; an error other than
// "nothing there" is passed on.
Result<bool> itemExists(FileSystem& fileSystem, const std::string& path);

}  // namespace quorvel
