#pragma once

#include "JobHost.h"
#include "PartTransfer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvel {

// Moves the file at `path` into its output folder as part "00", then copies the parts
// out of it from its end, the last one first, cutting the file behind each part once
// that part is on stable storage. At every moment, also after a power cut, "00" followed
// by the finished parts is the whole file. Runs on a background thread.
void runSplitInPlace(const std::string& path, std::shared_ptr<JobHost> host);

// Renames the file to "00" in the output folder, never replacing anything and never
// copying. Prints "Unable to move and rename NSP" when that is refused.
Result<std::string> moveIntoOutputFolder(JobHost& host, const std::string& path,
                                         const std::string& outputFolder);

// One chunk of a part: chunkSize bytes, or what is left of the part, from the moved file
// at `movedOffset`.
Status copyHandleChunk(File& movedFile, uint64_t movedOffset, JobHost& host, PartFile& part,
                       uint64_t partLength, int64_t& partCounter, int64_t& jobCounter);

}  // namespace quorvel
