#pragma once

#include "JobHost.h"

#include <memory>
#include <string>

namespace quorvel {

// Writes the file that the split folder at `folderPath` holds to "NAME.nsp" beside the
// folder and leaves the folder as it was, complete or interrupted. The file is written
// under a temporary name and appears under its own only once it is on stable storage; an
// existing "NAME.nsp" is never replaced. Runs on a background thread.
void runJoinACopy(const std::string& folderPath, std::shared_ptr<JobHost> host);
// The same, and once the file is on stable storage every part's bytes in it are read
// back from the medium and compared with the part before it takes its name.
void runVerifiedJoinACopy(const std::string& folderPath, std::shared_ptr<JobHost> host);

}  // namespace quorvel
