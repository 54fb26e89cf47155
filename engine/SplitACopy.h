#pragma once

#include "JobHost.h"

#include <memory>
#include <string>

namespace quorvel {

// Writes every part of the file at `path` as a new file in the output folder and leaves
// the file as it was. Runs on a background thread; reports only by posting to `host`.
void runSplitACopy(const std::string& path, std::shared_ptr<JobHost> host);

}  // namespace quorvel
