#pragma once

#include "JobHost.h"

#include <memory>
#include <string>

namespace quorvel {

// Moves the file at `path` into its output folder as part "00", then copies the parts
// out of it from its end, the last one first, cutting the file behind each part once
// that part is on stable storage. At every moment, also after a power cut, "00" followed
// by the finished parts is the whole file. Runs on a background thread.
void runSplitInPlace(const std::string& path, std::shared_ptr<JobHost> host);

}  // namespace quorvel
