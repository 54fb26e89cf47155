#pragma once

#include "platform/CopyThroughBuffer.h"
#include "platform/Progress.h"
#include "platform/Result.h"
#include "platform/TaskThread.h"

#include <atomic>
#include <functional>
#include <span>

namespace quorvel {

// A split's read-back of its parts on a thread of its own, beside the job's copy, so that
// the disk reads one back while the kernel writes the other out (the bench disk did both
// at once in about the time of the write alone). A part is read back as it is copied,
// slice by slice (SavedSlices), and its rest beside the copy of the next. It reads into
// the half of the copy's buffer lent to it for as long as this lives, so a job's memory
// stays one buffer. Made, used and ended on the job's thread, before the buffer ends.
class ReadBackBeside {
public:
    explicit ReadBackBeside(TransferBuffer& copyBuffer) : lent_(copyBuffer) {}
    ReadBackBeside(const ReadBackBeside&) = delete;
    ReadBackBeside& operator=(const ReadBackBeside&) = delete;

    // Runs `readBack` on the thread with the lent half and the count of bytes compared,
    // once the one before has returned; answers what that one ended with.
    Status start(std::function<Status(std::span<char>, Progress&)> readBack);
    // Whether a read-back started now would begin at once, on a thread of its own: one that
    // waits for the copy must never run on the copy's thread.
    bool idleBeside();
    // What the read-back started last ended with, once it has returned.
    Status outcome();
    // The same, while `ring` follows the bytes it compares: for a job that has nothing
    // left to do but wait for it.
    Status outcomeShownIn(Progress& ring);
    // Set once a read-back failed, not when it was cancelled or stopped: the copy beside it
    // stops at its next transfer.
    const std::atomic<bool>* failed() const { return &failed_; }
    // For a job that failed elsewhere: the read-back ends as a cancel would, at its next step.
    void stop() { stopped_ = true; }
    const std::atomic<bool>* stopped() const { return &stopped_; }

private:
    LentTransferHalf lent_;
    Status ended_;
    Progress compared_{0};
    std::atomic<bool> failed_ = false;
    std::atomic<bool> stopped_ = false;
    // Last, so that it has returned before anything it uses goes.
    TaskThread thread_;
};

}  // namespace quorvel
