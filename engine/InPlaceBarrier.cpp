/*
 * Runs one task at a time beside the job and carries its failure two ways: as a flag that stops
 * the copy, and as a status read after waiting.
 */
#include "InPlaceBarrier.h"

#include <utility>

namespace quorvel {

InPlaceBarrier::InPlaceBarrier(PartWriter& copy) : copy_(copy)
{
    copy_.alsoStopOn(&failed_);
}

InPlaceBarrier::~InPlaceBarrier()
{
    thread_.wait();
    // The writer may live on, so it must not keep a pointer to failed_.
    copy_.alsoStopOn(nullptr);
}

void InPlaceBarrier::submit(std::function<JobStatus()> task)
{
    thread_.submit([this, task = std::move(task)] {
        ended_ = task();
        if (!ended_)
            failed_ = true;
    });
}

void InPlaceBarrier::submit(File part, std::function<JobStatus(File&)> task)
{
    // The part before is let go only once its task has returned.
    thread_.wait();
    part_ = std::move(part);
    submit([this, task = std::move(task)] { return task(part_); });
}

JobStatus InPlaceBarrier::outcome()
{
    // ended_ is not atomic: reading it before the wait would race the task.
    thread_.wait();
    if (!ended_)
        return JobFailure(ended_.error()).because(JobEnd::barrierFailed);
    return {};
}

}  // namespace quorvel
