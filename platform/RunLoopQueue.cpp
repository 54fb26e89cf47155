/*
 * Tasks run in posting order on whichever thread calls runPending or runPendingFor, with mutex_
 * guarding the deque between them and post.
 */
#include "RunLoopQueue.h"

namespace quorvel {

void RunLoopQueue::post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

int RunLoopQueue::runPending()
{
    return runPendingFor(std::chrono::milliseconds(0));
}

int RunLoopQueue::runPendingFor(std::chrono::milliseconds timeout)
{
    int ran = 0;
    std::unique_lock lock(mutex_);
    if (tasks_.empty() && timeout.count() > 0)
        posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
    while (!tasks_.empty()) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked while it runs, so a task may post another without deadlock; the loop runs that
        // one too before it returns.
        lock.unlock();
        task();
        ++ran;
        lock.lock();
    }
    return ran;
}

}  // namespace quorvel
