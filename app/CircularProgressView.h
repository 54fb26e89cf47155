#pragma once

#include "platform/Progress.h"

#include <QTimer>
#include <QWidget>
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
    void setCaption(const QString& caption);
    const QString& caption() const { return caption_; }

    // What the ring shows now: none when the total is zero or below.
    std::optional<double> shownFraction() const { return shown_; }
    // The same as a whole percentage, rounded down: what the centre and accessibility say.
    std::optional<int> shownPercent() const;
    // The text in the ring's centre.
    QString centreText() const;
    bool isFollowing() const { return timer_.isActive(); }

    QSize sizeHint() const override { return {160, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    std::shared_ptr<Progress> progress_;
    QString caption_;
    std::optional<double> shown_;
    QTimer timer_;
};

}  // namespace quorvel
