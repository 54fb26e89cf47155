#pragma once

#include "CircularProgressView.h"
#include "Control.h"
#include "ProgressLine.h"
#include "engine/JobContext.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The views of a running job: the whole-file ring and the part's, the line under them
// that a timer refreshes at display rate, and Cancel. They read what the job has done
// from its context; the window hides them while no job runs.
class RunningJobViews {
public:
    explicit RunningJobViews(JobContext& job) : job_(job) {}

    Control<CircularProgressView> wholeRing;
    Control<CircularProgressView> partRing;
    Control<QLabel> line;
    Control<QPushButton> cancel;

    // Once the controls are given: the rings show `whole` and `part`; `tick` runs at display
    // rate while a job runs, on a timer that `window` owns, and `percentChanged` whenever the
    // whole-file ring's percentage does. Cancel is hidden until a job starts.
    void load(QWidget* window, std::shared_ptr<Progress> whole, std::shared_ptr<Progress> part,
              std::function<void()> tick, std::function<void()> percentChanged);
    // The whole-file view first, then the part's, as the window reads them; the line under
    // them goes with them.
    void setHidden(bool hidden) const;
    // The line starts over for a job.
    void begin(bool readsEverythingBack);
    // Cancel offered, as a job starts.
    void offerCancel() const;
    // The views shown and followed at display rate, once the job runs; the whole-file ring
    // of a job that reads back every byte it writes reads `wholeFraction`.
    void follow(std::function<std::optional<double>()> wholeFraction) const;
    // The job ended: the timer stops, the rings go back to what they show between jobs.
    void end() const;
    // Cancel pressed: kept on `focusInstead` while the job stops, not on a disabled button.
    void cancelling(QWidget* focusInstead) const;
    // Refreshes the line under the rings; true when the read-back began with this refresh.
    bool refreshLine();
    bool isVerifying() const { return progressLine_.isVerifying(); }
    // `title` after the percentage the ring shows, so that the two never differ.
    QString withPercent(const QString& title) const;
    // What the whole-file ring shows: the bytes written, and for a job that reads every
    // one back, those read back too, as halves of the whole.
    std::optional<double> wholeJobFraction() const;

private:
    // What the running job has done, as the job tells it.
    JobFigures figures() const;

    JobContext& job_;
    ProgressLine progressLine_;
    QString partCaption_;
    // Owned by the window, so it never outlives the thread it belongs to.
    Control<QTimer> timer_;
};

}  // namespace quorvel
