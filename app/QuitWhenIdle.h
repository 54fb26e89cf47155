#pragma once

#include "platform/BackgroundQueue.h"

#include <QMetaObject>
#include <functional>

namespace quorvel {

// Closing the last window quits, as desktops here expect, but never while a split runs:
// a split in place cut short leaves the file scattered over a folder. With a job running,
// the quit comes once its block has returned and every status operation it posted has run.
class QuitWhenIdle {
public:
    QuitWhenIdle(BackgroundQueue& queue, std::function<void()> quit);
    ~QuitWhenIdle();
    QuitWhenIdle(const QuitWhenIdle&) = delete;
    QuitWhenIdle& operator=(const QuitWhenIdle&) = delete;

    void requestQuit();

private:
    BackgroundQueue& queue_;
    std::function<void()> quit_;
    QMetaObject::Connection lastWindowClosed_;
};

}  // namespace quorvel
