#pragma once

#include "engine/Job.h"
#include "engine/JobHost.h"

#include <string>
#include <vector>

namespace quorvel::cli {

// Why the copies of several files, split one after the other, cannot all fit, or empty
// when they can: `requests` are their splits, each with its destination (the folder given
// with --to, empty for beside each file).
// Each job asks for its own room when it starts (what its parts take, and the file's size
// more on the file's own volume), once it has removed its old parts, while the parts of
// the jobs before it still take theirs: a volume must hold the most that any job asks for
// on top of what the earlier ones wrote there. Files a job would refuse anyway (too small,
// not found, a name the volume cannot hold) and volumes that take one file only are left
// to the job's own check.
std::string roomProblemForAll(JobHost& host, const std::vector<JobRequest>& requests);

}  // namespace quorvel::cli
