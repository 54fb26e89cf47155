#pragma once

#include "Job.h"
#include "platform/Result.h"

#include <memory>

namespace quorvel {

class JobHost;

// Runs the job on the calling thread (a background one), reporting only by posting to
// `host`: its status operations, then the outcome. The run gets a cancel token and a
// current part of its own, made here and begun on the host before the job's first step.
void runJob(const JobRequest& request, const std::shared_ptr<JobHost>& host);

// The same on a background thread of its own, for a front end: the run is begun on the
// host before this returns, so a cancel the user asks for at once reaches it. Fails,
// having run nothing, when no thread can be started.
Status startJob(const JobRequest& request, const std::shared_ptr<JobHost>& host);

}  // namespace quorvel
