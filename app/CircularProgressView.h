#pragma once

#include "platform/Progress.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// A ring showing one progress object's completed fraction, with the percentage in its
// centre. A worker sets the counts after every chunk; the view reads them on a timer
// while it is visible, so no event per chunk ever reaches the event loop.
class CircularProgressView : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgressView(QWidget* parent = nullptr);

    void setProgress(std::shared_ptr<Progress> progress);
    const std::shared_ptr<Progress>& progress() const { return progress_; }
    // Where the ring reads its fraction instead of the progress object, from any thread,
    // while it is set: a job's phases counted as one. Empty goes back to the object.
    void setFractionSource(std::function<std::optional<double>()> source);
    void setCaption(const QString& caption);
    const QString& caption() const { return caption_; }

    // What the ring shows now: none when the total is zero or below.
    std::optional<double> shownFraction() const { return shown_; }
    // The same as a whole percentage, rounded down: what the centre and accessibility say.
    std::optional<int> shownPercent() const;
    // The text in the ring's centre.
    QString centreText() const;
    // The colour of the ring where it is not yet filled.
    QColor trackColor() const;
    bool isFollowing() const { return timer_.isActive(); }

signals:
    // The whole percentage shown changed: at most a hundred times a job, whatever its
    // speed, so a title or a screen reader can follow it.
    void percentChanged();

public:
    QSize sizeHint() const override { return {160, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    std::shared_ptr<Progress> progress_;
    std::function<std::optional<double>()> fractionSource_;
    QString caption_;
    std::optional<double> shown_;
    QTimer timer_;
};

}  // namespace quorvel
