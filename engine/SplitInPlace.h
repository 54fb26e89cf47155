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

// Finishes a split in place that was cut short, from the folder it left: the parts it had
// not finished are written again from "00" and the cuts go on down to part 01. A split
// that is complete already is left as it is.
void runResumeSplit(const std::string& folderPath, std::shared_ptr<JobHost> host);

}  // namespace quorvel
