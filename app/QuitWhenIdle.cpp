#include "QuitWhenIdle.h"

#include "platform/qt/QtMainQueue.h"

#include <QEvent>
#include <QGuiApplication>

namespace quorvel {

QuitWhenIdle::QuitWhenIdle(QWidget* window, BackgroundQueue& queue, std::function<void()> quit)
    : window_(window), queue_(queue), quit_(std::move(quit))
{
    // The window's own close is watched, since the application's last-window signal only
    // comes while its event loop runs.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    window->installEventFilter(this);
}

QuitWhenIdle::~QuitWhenIdle()
{
    if (window_)
        window_->removeEventFilter(this);
    queue_.setIdleHandler(nullptr);
}

bool QuitWhenIdle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Close)
        requestQuit();
    return false;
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
