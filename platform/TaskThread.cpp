/*
 * Hands tasks to one thread, started when first needed, through task_ and busy_ under mutex_.
 * submit sets busy_, loop clears it once the task has returned, and both then wake whoever waits
 * on changed_.
 */
#include "TaskThread.h"

#include <system_error>

namespace quorvel {

TaskThread::~TaskThread()
{
    {
        std::unique_lock lock(mutex_);
        // The outstanding task finishes before stopping_ is set, so it is not dropped.
        changed_.wait(lock, [this] { return !busy_; });
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool TaskThread::begin()
{
    if (thread_.joinable())
        return true;
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void TaskThread::submit(std::function<void()> task)
{
    wait();
    if (!begin()) {
        task();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        busy_ = true;
    }
    changed_.notify_all();
}

void TaskThread::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
}

bool TaskThread::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !busy_; });
}

void TaskThread::loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return (busy_ && task_) || stopping_; });
        if (stopping_ && !busy_)
            return;
        std::function<void()> task = std::move(task_);
        // A moved-from std::function is left in an unspecified state, and the wait above tests
        // task_.
        task_ = nullptr;
        // Unlocked while the task runs, so that waitFor can give up at its timeout.
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace quorvel
