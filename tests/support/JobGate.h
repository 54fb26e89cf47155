#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvel::test {

// A point where a job waits until the test lets it go, so that the test acts on the job
// while it runs, however fast or loaded the machine. The job's thread calls hold() (from
// a hook of the test file system); the test waits until isHeld(), then open()s it.
class JobGate {
public:
    // On the job's thread: waits until the gate is open, at most two minutes, which only a
    // test that stopped early leaves it to.
    void hold()
    {
        std::unique_lock lock(mutex_);
        held_ = true;
        opened_.wait_for(lock, std::chrono::minutes(2), [&] { return open_; });
    }
    bool isHeld() const
    {
        std::lock_guard lock(mutex_);
        return held_ && !open_;
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = false;
    bool open_ = false;
};

}  // namespace quorvel::test
