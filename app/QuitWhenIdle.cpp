#include "QuitWhenIdle.h"

#include "platform/qt/QtMainQueue.h"

#include <QCloseEvent>
#include <QGuiApplication>

namespace quorvel {

QuitWhenIdle::QuitWhenIdle(QWidget* window, BackgroundThreads& threads, std::function<void()> quit,
                           Ask ask, std::function<void()> cancelJob,
                           std::function<void()> willQuitWhenDone)
    : window_(window), threads_(threads), quit_(std::move(quit)), ask_(std::move(ask)),
      cancelJob_(std::move(cancelJob)), willQuitWhenDone_(std::move(willQuitWhenDone))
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
    threads_.setIdleHandler(nullptr);
}

bool QuitWhenIdle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_ || event->type() != QEvent::Close)
        return false;
    if (closeRequested())
        return false;
    // Kept open: the job goes on in sight, and the quit, if asked for, comes after it.
    event->ignore();
    return true;
}

bool QuitWhenIdle::closeRequested()
{
    if (!threads_.isBusy()) {
        requestQuit();
        return true;
    }
    // Asked once: a second close while the quit waits for the job changes nothing.
    if (quitPending_)
        return false;
    switch (ask_(window_)) {
    case CloseAnswer::keepWorking: return false;
    case CloseAnswer::cancelAndQuit:
        cancelJob_();
        requestQuit();
        return false;
    case CloseAnswer::quitWhenDone:
        requestQuit();
        if (willQuitWhenDone_ && threads_.isBusy())
            willQuitWhenDone_();
        return false;
    }
    return false;
}

void QuitWhenIdle::requestQuit()
{
    quitPending_ = true;
    // The handler is set before the check, so a job that ends in between still quits.
    // Posted behind the job's own posts, the quit runs after all of them.
    threads_.setIdleHandler([quit = quit_] { QtMainQueue().post(quit); });
    if (!threads_.isBusy())
        quit_();
}

}  // namespace quorvel
