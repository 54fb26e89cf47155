#pragma once

#include "Job.h"
#include "JobFailure.h"

#include <memory>
#include <vector>

namespace quorvel {

// How a completed job tells it on the status operations: as a split, as a join (naming the
// joined file), or with its own completed message.
enum class CompletedAs { split, join, message };

// The engine's facts of a job, described once beside its body: how it runs and how its
// end is told. Each front end has its own words for a kind (its options, menu entries
// and nouns). What a description leaves out is false or none.
struct JobDescription {
    JobKind kind = JobKind::splitACopy;
    // It takes a folder of parts, and its file is the one a join puts beside it; else it
    // takes the file to split.
    bool takesFolder = false;
    // It changes nothing: nothing is left to finish or undo, and the window keeps what was
    // chosen whatever it found.
    bool writesNothing = false;
    CompletedAs completedAs = CompletedAs::split;
    // The status line's last word when it completed.
    const char* completedMessage = nullptr;
    // The job's body: runs on the calling thread, reports to the host, answers how it ended.
    JobStatus (*run)(const JobRequest& request, const std::shared_ptr<JobHost>& host) = nullptr;
};

// The description of a kind of job.
const JobDescription& describe(JobKind kind);

// Every kind of job, in the order the front ends offer those they add.
const std::vector<JobKind>& jobKinds();

}  // namespace quorvel
