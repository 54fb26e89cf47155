#pragma once

#include "platform/BackgroundQueue.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace quorvel {

// Closing the window quits, as desktops here expect, but never while a split runs: a
// split in place cut short leaves the file scattered over a folder. With a job running,
// the quit comes once its block has returned and every status operation it posted has run.
class QuitWhenIdle : public QObject {
public:
    QuitWhenIdle(QWidget* window, BackgroundQueue& queue, std::function<void()> quit);
    ~QuitWhenIdle() override;

    void requestQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    BackgroundQueue& queue_;
    std::function<void()> quit_;
};

}  // namespace quorvel
