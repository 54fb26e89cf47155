/*
 * Starts one thread for each submitted block and keeps its handle until someone joins it. A worker
 * lowers its own priority, runs the block, then takes the mutex to record its id as finished and
 * to lower the running count; the one that brings the count to zero calls the idle handler. The
 * next submission joins the threads recorded as finished, while waiting for idle and destruction
 * take over the whole list and join it. One mutex guards the list, the ids, the count and the
 * handler.
 */
#include "BackgroundThreads.h"

#include "Ignore.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace quorvel {
namespace {

constexpr int kWorkerNiceness = 10;
constexpr int kIoPriorityWhoProcess = 1;
constexpr int kIoPriorityClassBestEffort = 2;
constexpr int kIoPriorityClassShift = 13;
constexpr int kIoPriorityLowest = 7;

// Lowering priority is a courtesy to the rest of the desktop; if the kernel refuses it,
// the split still runs.
void lowerPriorityOfThisThread()
{
    // Linux keeps niceness and I/O priority per thread, so the kernel's thread id confines both
    // changes to this worker.
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    ignoreBecause("a courtesy only",
                  ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kWorkerNiceness));
    // The class sits above the 13 bits of the level: 2 << 13 | 7 is 16391.
    ignoreBecause("a courtesy only",
                  ::syscall(SYS_ioprio_set, kIoPriorityWhoProcess, tid,
                            (kIoPriorityClassBestEffort << kIoPriorityClassShift) |
                                kIoPriorityLowest));
}

}  // namespace

BackgroundThreads& BackgroundThreads::shared()
{
    static BackgroundThreads threads;
    return threads;
}

BackgroundThreads::~BackgroundThreads()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // Joined outside the lock, because a worker needs the mutex to finish.
        workers.swap(workers_);
    }
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();
}

Status BackgroundThreads::submit(std::function<void()> block)
{
    std::lock_guard lock(mutex_);
    joinFinishedLocked();
    try {
        workers_.emplace_back([this, block = std::move(block)]() mutable {
            lowerPriorityOfThisThread();
            block();
            // Frees what the block captured before the worker counts as finished, so idle also
            // means released.
            block = nullptr;
            std::function<void()> idle;
            {
                std::lock_guard workerLock(mutex_);
                finished_.push_back(std::this_thread::get_id());
                if (--running_ == 0)
                    idle = idleHandler_;
            }
            if (idle)
                idle();
        });
    } catch (const std::system_error& error) {
        return Error::fromErrno("start a thread", "", error.code().value());
    } catch (const std::bad_alloc&) {
        return Error::fromErrno("start a thread", "", ENOMEM);
    }
    // Raised only once the thread exists, so a failed start leaves the count alone. Even a block
    // that returns at once cannot lower it first, as its worker waits for the mutex held here.
    ++running_;
    return {};
}

bool BackgroundThreads::isBusy() const
{
    std::lock_guard lock(mutex_);
    return running_ > 0;
}

void BackgroundThreads::setIdleHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    idleHandler_ = std::move(handler);
}

void BackgroundThreads::waitUntilIdle()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // Blocks submitted after this swap are not waited for.
        workers.swap(workers_);
        finished_.clear();
    }
    for (auto& worker : workers)
        worker.join();
}

// Threads whose block has returned are joined at the next submission, so their number
// stays bounded without a thread of its own to reap them.
void BackgroundThreads::joinFinishedLocked()
{
    for (auto id : finished_) {
        auto it = std::find_if(workers_.begin(), workers_.end(),
                               [id](const std::thread& t) { return t.get_id() == id; });
        if (it != workers_.end()) {
            it->join();
            workers_.erase(it);
        }
    }
    finished_.clear();
}

}  // namespace quorvel
