#pragma once

#include "CloseQuestion.h"
#include "platform/BackgroundThreads.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace quorvel {

// Closing the window quits, as desktops here expect. While a split runs, closing asks
// first: a split in place cut short leaves the file scattered over a folder. The user may
// keep working, cancel the job and quit, or quit when it is done; either way the window
// stays open until the job's block has returned and every status operation it posted has
// run, and the quit comes after that. A quit that waits for the job is told through
// `willQuitWhenDone`, so that the window can say so.
class QuitWhenIdle : public QObject {
public:
    using Ask = std::function<CloseAnswer(QWidget* window)>;

    QuitWhenIdle(QWidget* window, BackgroundThreads& threads, std::function<void()> quit, Ask ask,
                 std::function<void()> cancelJob, std::function<void()> willQuitWhenDone = {});
    ~QuitWhenIdle() override;

    void requestQuit();
    bool isQuitPending() const { return quitPending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the window may close now.
    bool closeRequested();

    QPointer<QWidget> window_;
    BackgroundThreads& threads_;
    std::function<void()> quit_;
    Ask ask_;
    std::function<void()> cancelJob_;
    std::function<void()> willQuitWhenDone_;
    bool quitPending_ = false;
};

}  // namespace quorvel
