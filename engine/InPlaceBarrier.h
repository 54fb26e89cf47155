#pragma once

#include "JobFailure.h"
#include "PartWriter.h"
#include "platform/TaskThread.h"

#include <atomic>
#include <functional>

namespace quorvel {

// The barrier of a split in place, on a thread of its own beside the copy of the next
// part: the part copied last is made durable and cut off the file while the disk would
// otherwise sit idle. It owns what its task writes (the outcome, the part it saves), and
// while it lives a barrier that failed stops the writer's copy at its next transfer. Its
// end waits for the task, so a job that returns early never leaves one running on what
// goes with it. Made, used and ended on the job's thread.
class InPlaceBarrier {
public:
    explicit InPlaceBarrier(PartWriter& copy);
    InPlaceBarrier(const InPlaceBarrier&) = delete;
    InPlaceBarrier& operator=(const InPlaceBarrier&) = delete;
    ~InPlaceBarrier();

    // Runs `task` on the thread, once the one before has returned.
    void submit(std::function<JobStatus()> task);
    // The same for a task on `part`, which the barrier holds until the next one.
    void submit(File part, std::function<JobStatus(File&)> task);
    // What the task handed over last ended with, once it has returned.
    JobStatus outcome();

private:
    PartWriter& copy_;
    JobStatus ended_;
    File part_;
    std::atomic<bool> failed_ = false;
    // Last, so that the task has returned before anything it writes goes.
    TaskThread thread_;
};

}  // namespace quorvel
