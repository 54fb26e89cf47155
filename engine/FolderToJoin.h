#pragma once

#include "JobContext.h"
#include "JobFailure.h"
#include "SplitFolder.h"
#include "UserMessages.h"

#include <functional>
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

// Refuses a folder that holds no file, and a file name that is taken where the join puts
// it (`target`, or beside the folder where that is empty): a join never replaces anything.
// An empty file there is the name a join reserved for its file and stopped before it renamed
// the file onto it: it is removed.
JobStatus checkJoinable(JobContext& host, const SplitFolder& folder,
                        const std::string& target = {});

// A part opened to be read, and what it was when opened.
struct OpenedPart {
    File file;
    FileInfo asOpened;
};

// Opens part `name` through the folder held, never through a link, so that a folder
// renamed or replaced meanwhile cannot hand the join another file. A link or anything but
// a file put in its place since the folder was read fails as a change of the folder; any
// other failure is worded by `notRead`.
Result<OpenedPart> openPartToJoin(FileSystem& fileSystem, const File& folder,
                                  const std::string& name, const std::string& path,
                                  const std::function<Error(const Error&)>& notRead);

}  // namespace quorvel
