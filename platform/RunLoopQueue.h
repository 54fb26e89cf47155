#pragma once

#include "MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace quorvel {

// A main queue for a thread without an event loop of its own (the command line, tests):
// posts from any thread are queued, and the owning thread runs them when it asks to.
class RunLoopQueue final : public MainQueue {
public:
    void post(std::function<void()> task) override;

    // Runs every task posted so far and answers how many ran.
    int runPending();
    // Waits at most `timeout` for a post, then runs what has been posted.
    int runPendingFor(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace quorvel
