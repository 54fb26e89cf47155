#pragma once

#include "JobHost.h"

#include <memory>
#include <string>

namespace quorvel {

// Joins the split folder at `folderPath` into "NAME.nsp" beside it with no free space
// beyond one part: the parts are appended onto "00" in order, each removed once "00" holds
// it on stable storage; then "00" is renamed to "NAME.nsp" and the empty folder removed.
// At every moment, also after a kill or a power cut, the folder holds the same file by
// the model of SplitFolder.h, so that running the job again finishes it. Runs on a
// background thread.
void runJoinInPlace(const std::string& folderPath, std::shared_ptr<JobHost> host);
// The same, and each part's bytes appended onto "00" are read back from the medium and
// compared with the part before the part is removed.
void runVerifiedJoinInPlace(const std::string& folderPath, std::shared_ptr<JobHost> host);

}  // namespace quorvel
