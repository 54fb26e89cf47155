/*
 * Sets up the rings, the button and the timer once in `load`, then shows what the job context
 * reports whenever it is asked. For each job `begin` must come before `follow`, because the
 * read-back flag it stores decides where the ring's fraction comes from and which figures count.
 * `end` stops the timer and restores the rings, but hides only Cancel; the rest goes through
 * `setHidden`.
 */
#include "RunningJobViews.h"

#include "CommandKeys.h"

#include <chrono>

namespace quorvel {
namespace {

// The line under the rings and the title change a few times a second: as often as the
// terminal's line, and often enough to read.
constexpr int kProgressLineIntervalMs = 250;

}  // namespace

void RunningJobViews::load(QWidget* window, std::shared_ptr<Progress> whole,
                           std::shared_ptr<Progress> part, std::function<void()> tick,
                           std::function<void()> percentChanged)
{
    if (partRing) {
        partRing.get()->setProgress(std::move(part));
        // Kept because `refreshLine` replaces the caption during a read-back and `end` has to put
        // it back.
        partCaption_ = partRing.get()->caption();
    }
    if (CircularProgressView* ring = wholeRing.get()) {
        ring->setProgress(std::move(whole));
        QObject::connect(ring, &CircularProgressView::percentChanged, ring,
                         std::move(percentChanged));
    }
    if (window) {
        // Only set up here; `follow` starts it.
        timer_ = new QTimer(window);
        timer_.get()->setInterval(kProgressLineIntervalMs);
        QObject::connect(timer_.get(), &QTimer::timeout, window, std::move(tick));
    }
    if (QPushButton* button = cancel.get()) {
        button->setHidden(true);
        CommandKeys::setCancelTitle(*button, button->text());
    }
}

void RunningJobViews::setHidden(bool hidden) const
{
    wholeRing.setHidden(hidden);
    partRing.setHidden(hidden);
    line.setHidden(hidden);
}

void RunningJobViews::begin(bool readsEverythingBack)
{
    // This also clears the read-back phase, which `end` leaves standing: until the next job
    // begins, `isVerifying` still tells of the last one.
    progressLine_.begin(std::chrono::steady_clock::now(), readsEverythingBack);
}

void RunningJobViews::offerCancel() const
{
    if (QPushButton* button = cancel.get()) {
        // Title and enabled state are set anew, since `cancelling` may have changed both for the
        // job before.
        CommandKeys::setCancelTitle(*button, QObject::tr("Cancel"));
        button->setEnabled(true);
        button->setHidden(false);
    }
}

void RunningJobViews::follow(std::function<std::optional<double>()> wholeFraction) const
{
    setHidden(false);
    if (progressLine_.readsEverythingBack())
        wholeRing.ifThere(
            [&](CircularProgressView& ring) { ring.setFractionSource(std::move(wholeFraction)); });
    timer_.ifThere([](QTimer& timer) { timer.start(); });
}

void RunningJobViews::end() const
{
    timer_.ifThere([](QTimer& timer) { timer.stop(); });
    wholeRing.ifThere([](CircularProgressView& ring) { ring.setFractionSource({}); });
    partRing.ifThere([this](CircularProgressView& ring) { ring.setCaption(partCaption_); });
    cancel.setHidden(true);
}

void RunningJobViews::cancelling(QWidget* focusInstead) const
{
    if (QPushButton* button = cancel.get()) {
        // The focus moves before the button is disabled, as Qt would otherwise pass it to the next
        // widget in the tab order.
        if (button->hasFocus() && focusInstead)
            focusInstead->setFocus();
        button->setEnabled(false);
        CommandKeys::setCancelTitle(*button, QObject::tr("Cancelling…"));
    }
}

JobFigures RunningJobViews::figures() const
{
    const bool readsBack = progressLine_.readsEverythingBack();
    return {job_.nspProgressValue().totalUnitCount(),
            job_.nspProgressValue().completedUnitCount(),
            readsBack ? job_.bytesVerified() : 0,
            readsBack ? job_.verifyingPart() : 0,
            job_.currentPartNumber(),
            job_.currentPartCount()};
}

std::optional<double> RunningJobViews::wholeJobFraction() const
{
    if (!progressLine_.readsEverythingBack())
        return job_.nspProgressValue().fractionCompleted();
    // With 100 bytes in all, 100 written and 50 read back, this gives 150 / 200, or 0.75.
    return progressLine_.wholeJobFraction(figures());
}

bool RunningJobViews::refreshLine()
{
    // Taken before the line is made, because making it is what begins the read-back phase.
    // Comparing before and after yields true once per job, and the caption changes just then.
    const bool wasVerifying = progressLine_.isVerifying();
    line.setText(progressLine_.line(figures(), std::chrono::steady_clock::now()));
    if (wasVerifying || !progressLine_.isVerifying())
        return false;
    partRing.ifThere(
        [](CircularProgressView& ring) { ring.setCaption(QObject::tr("Part read back")); });
    return true;
}

QString RunningJobViews::withPercent(const QString& title) const
{
    const std::optional<int> percent = wholeRing ? wholeRing.get()->shownPercent() : std::nullopt;
    if (!percent)
        return title;
    // The number goes in first, as it can hold no placeholder; a `%1` within the title then stays
    // as it is.
    return progressLine_.isVerifying() ? QObject::tr("Verifying %1 % — %2").arg(*percent).arg(title)
                                       : QStringLiteral("%1 % — %2").arg(*percent).arg(title);
}

}  // namespace quorvel
