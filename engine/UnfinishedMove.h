#pragma once

#include "JobContext.h"
#include "JobFailure.h"
#include "SplitFolder.h"

namespace quorvel {

// Finishes the move of a split in place that a power cut left half done (the folder's
// moveUnfinished()): drops the old name beside the folder, as the rename would have, and
// makes that durable. `held00` is "00", open and locked by the job, so that no other job
// reads the file meanwhile. No byte goes with the name: the folder then holds the file as
// a split in place that stopped right after its move.
JobStatus finishUnfinishedMove(JobContext& host, const SplitFolder& folder, const File& held00);

}  // namespace quorvel
