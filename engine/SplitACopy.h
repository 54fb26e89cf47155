#pragma once

#include "JobHost.h"

#include <memory>
#include <string>

namespace quorvel {

// Where a split a copy puts its output folder, and whether it reads the parts back.
struct CopyDestination {
    // The folder that receives "Title_split.nsp"; empty for beside the file.
    std::string folder;
    // Each part, once durable, is read back from the medium and compared with the file.
    bool verify = false;
};

// Writes every part of the file at `path` as a new file in the output folder and leaves
// the file as it was. Runs on a background thread; reports only by posting to `host`.
void runSplitACopy(const std::string& path, std::shared_ptr<JobHost> host);
// The same into the destination's folder, verifying when it asks for it. A destination
// folder must be given with its links resolved: one that is itself a link is refused.
void runSplitACopyTo(const std::string& path, std::shared_ptr<JobHost> host,
                     CopyDestination destination);

}  // namespace quorvel
