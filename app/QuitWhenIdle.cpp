#include "QuitWhenIdle.h"

#include "platform/qt/QtMainQueue.h"

#include <QGuiApplication>

namespace quorvel {

QuitWhenIdle::QuitWhenIdle(BackgroundQueue& queue, std::function<void()> quit)
    : queue_(queue), quit_(std::move(quit))
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    lastWindowClosed_ = QObject::connect(qGuiApp, &QGuiApplication::lastWindowClosed, qGuiApp,
                                         [this] { requestQuit(); });
}

QuitWhenIdle::~QuitWhenIdle()
{
    QObject::disconnect(lastWindowClosed_);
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
