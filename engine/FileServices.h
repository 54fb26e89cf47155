#pragma once

#include "JobContext.h"
#include "JobFailure.h"

#include <cstdint>
#include <string>

namespace quorvel {

// The file's length in bytes. When it cannot be read, prints "Error: " and the reason
// and answers 0, which the jobs refuse as too small.
uint64_t sizeOfFile(JobContext& host, const std::string& path);

// Free bytes on the volume of the folder that holds `filePath`, where the output folder
// will be made; for an empty path, on the volume of the user's documents folder. Prints
// nothing; an error stands for "no value".
Result<uint64_t> freeDiskSpace(JobContext& host, const std::string& filePath);
// Free bytes on the volume of `folder` itself, worded the same way.
Result<uint64_t> freeDiskSpaceIn(JobContext& host, const std::string& folder);

// Whether the free space failed only because the volume tells none at all (fusefat): a
// job then goes on without the check, and a full volume stops it as any failed write does.
bool isFreeSpaceUntold(const Error& error);
// Refuses a job in place (`job`: "split in place", "join in place", …) on a volume whose
// driver cannot cut a file safely; `folder` is where the job would cut.
JobStatus checkCutsFilesSafely(JobContext& host, const std::string& folder, const std::string& job);

// The account's line of the free space: "free space: N", or that the volume tells none.
std::string freeSpaceLine(const Result<uint64_t>& freeSpace);

// The XDG documents folder, else the home folder.
std::string documentsDirectory();

}  // namespace quorvel
