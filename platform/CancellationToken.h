#pragma once

#include <atomic>

namespace quorvel {

// Asks a running job to stop at its next safe point. Any thread may cancel; the job's
// worker reads it between chunks. A job that was asked to stop ends with its own
// account of what it left behind.
class CancellationToken {
public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_ = false;
};

}  // namespace quorvel
