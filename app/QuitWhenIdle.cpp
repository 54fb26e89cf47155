#include "QuitWhenIdle.h"

namespace quorvel {

QuitWhenIdle::QuitWhenIdle(BackgroundQueue& queue, std::function<void()> quit)
    : queue_(queue), quit_(std::move(quit))
{
}

QuitWhenIdle::~QuitWhenIdle()
{
    queue_.setIdleHandler(nullptr);
}

void QuitWhenIdle::requestQuit()
{
    // The handler is set before the check, so a job that ends in between still quits.
    // Posted behind the job's own posts, the quit runs after all of them.
    queue_.setIdleHandler([quit = quit_] { QtMainQueue().post(quit); });
    if (!queue_.isBusy())
        quit_();
}

}  // namespace quorvel
