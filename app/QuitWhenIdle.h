#pragma once

#include "platform/BackgroundQueue.h"
#include "platform/qt/QtMainQueue.h"

#include <functional>

namespace quorvel {

// Quits at once when no job runs; otherwise once the running job's block has returned and
// every status operation it posted has run.
class QuitWhenIdle {
public:
    QuitWhenIdle(BackgroundQueue& queue, std::function<void()> quit);
    ~QuitWhenIdle();
    void requestQuit();

private:
    BackgroundQueue& queue_;
    std::function<void()> quit_;
};

}  // namespace quorvel
