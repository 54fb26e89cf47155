#pragma once

#include "Result.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

// Runs each submitted block on a worker thread of its own at lowered CPU and I/O
// priority, so a split never competes with the user's foreground work. Submitting never
// waits. It joins its workers when it is destroyed, so a process that ends
// normally never cuts a block in half.
class BackgroundThreads {
public:
    static BackgroundThreads& shared();

    BackgroundThreads() = default;
    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;
    ~BackgroundThreads();

    // Fails, having run nothing, when no thread can be started (EAGAIN: a memory or
    // process limit).
    Status submit(std::function<void()> block);
    bool isBusy() const;
    // Called on the worker thread each time the last running block has returned.
    void setIdleHandler(std::function<void()> handler);
    void waitUntilIdle();

private:
    void joinFinishedLocked();

    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<std::thread::id> finished_;
    int running_ = 0;
    std::function<void()> idleHandler_;
};

}  // namespace quorvel
