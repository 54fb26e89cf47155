#pragma once

#include "platform/CancellationToken.h"

#include <atomic>
#include <cstdint>

namespace quorvel {

// What a front end and a job share while one run of the job lasts: the user's cancel, the
// part the job is at and what it has read back. The runner makes one for each run
// (JobRunner.h) and none is used again, so nothing of one run ever reaches the next.
class JobRun {
public:
    CancellationToken& cancellation() { return cancellation_; }
    // Counted from 1 as "Writing part k/n" counts, of the `count` parts of the file.
    void setCurrentPart(int64_t number, int64_t count)
    {
        partCount_.store(count, std::memory_order_relaxed);
        partNumber_.store(number, std::memory_order_relaxed);
    }
    int64_t currentPartNumber() const { return partNumber_.load(std::memory_order_relaxed); }
    int64_t currentPartCount() const { return partCount_.load(std::memory_order_relaxed); }
    // Once every byte is written, the part that the job reads back on its own thread,
    // counted from 1; 0 while it still writes.
    void setVerifyingPart(int64_t number)
    {
        verifyingPart_.store(number, std::memory_order_relaxed);
    }
    int64_t verifyingPart() const { return verifyingPart_.load(std::memory_order_relaxed); }
    void addBytesVerified(int64_t bytes)
    {
        bytesVerified_.fetch_add(bytes, std::memory_order_relaxed);
    }
    int64_t bytesVerified() const { return bytesVerified_.load(std::memory_order_relaxed); }
    // The bytes the job has written into its parts or its file, counted as it writes them.
    void addBytesWritten(int64_t bytes)
    {
        bytesWritten_.fetch_add(bytes, std::memory_order_relaxed);
    }
    int64_t bytesWritten() const { return bytesWritten_.load(std::memory_order_relaxed); }

private:
    CancellationToken cancellation_;
    std::atomic<int64_t> partNumber_ = 0;
    std::atomic<int64_t> partCount_ = 0;
    std::atomic<int64_t> verifyingPart_ = 0;
    std::atomic<int64_t> bytesVerified_ = 0;
    std::atomic<int64_t> bytesWritten_ = 0;
};

}  // namespace quorvel
