#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvel {

// Runs one task at a time on a thread of its own, so that the caller goes on while the
// task waits on the disk. Handing over a task first waits for the one before it, so at
// most one is ever outstanding. When no thread can be started the task runs at once on
// the caller's thread: slower, never wrong.
class TaskThread {
public:
    TaskThread() = default;
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;
    ~TaskThread();

    void submit(std::function<void()> task);
    // Starts the thread ahead of the first task; answers whether there is one. A task that
    // waits for its caller must never run on the caller's thread.
    bool begin();
    // Returns once the task handed over last has returned; what it wrote is then visible.
    void wait();
    // The same, for at most `timeout`: answers whether it has returned.
    bool waitFor(std::chrono::milliseconds timeout);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quorvel
