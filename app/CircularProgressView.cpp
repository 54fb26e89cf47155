/*
 * Draws a ring from a fraction that it polls, either from a source function or from a shared
 * progress object. A timer runs only while the widget is shown and calls refresh(), which keeps
 * the last fraction, asks for a repaint when it moved and emits a signal when the whole percentage
 * moved. Painting and accessibility read that kept value and never poll, so they agree with each
 * other between two ticks.
 */
#include "CircularProgressView.h"

#include "AccessibleFactory.h"
#include "CircularProgressAccessible.h"

#include <QAccessible>
#include <QPainter>
#include <cmath>

namespace quorvel {
namespace {

// About 30 redraws a second: smooth to the eye, and nothing at all while hidden.
constexpr int kRefreshIntervalMs = 33;
// Qt counts arc angles in sixteenths of a degree, which makes a full turn 5760.
constexpr int kFullCircle = 360 * 16;
// How far the empty track lies from the background towards the text colour.
constexpr float kTrackShare = 0.45f;

}  // namespace

CircularProgressView::CircularProgressView(QWidget* parent) : QWidget(parent)
{
    installAccessibleFactory<CircularProgressView, CircularProgressAccessible>();
    setMinimumSize(96, 96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    timer_.setInterval(kRefreshIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &CircularProgressView::refresh);
}

void CircularProgressView::setProgress(std::shared_ptr<Progress> progress)
{
    progress_ = std::move(progress);
    refresh();
}

QColor CircularProgressView::trackColor() const
{
    // Between the background and the text, so that the empty ring stands out of a light
    // background or a dark one alike.
    const QColor back = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    // Each channel moves 45 % of the way: from a white background at 1.0 to black text at 0.0 it
    // gives 0.55.
    const auto mix = [&](float b, float t) { return b + (t - b) * kTrackShare; };
    return QColor::fromRgbF(mix(back.redF(), text.redF()), mix(back.greenF(), text.greenF()),
                            mix(back.blueF(), text.blueF()));
}

void CircularProgressView::setFractionSource(std::function<std::optional<double>()> source)
{
    fractionSource_ = std::move(source);
    refresh();
}

void CircularProgressView::setCaption(const QString& caption)
{
    caption_ = caption;
    setAccessibleName(caption);
    update();
}

std::optional<int> CircularProgressView::shownPercent() const
{
    if (!shown_)
        return std::nullopt;
    // Rounding down keeps 100 for a finished job: a fraction of 0.999 still shows 99.
    return static_cast<int>(std::floor(*shown_ * 100.0));
}

QString CircularProgressView::centreText() const
{
    const std::optional<int> percent = shownPercent();
    return percent ? QStringLiteral("%1 %").arg(*percent) : QStringLiteral("–");
}

void CircularProgressView::refresh()
{
    // The function wins while it is set, even if it returns nothing; the progress object is not
    // asked as a fallback then.
    const std::optional<double> now = fractionSource_ ? fractionSource_()
                                      : progress_     ? progress_->fractionCompleted()
                                                      : std::nullopt;
    if (now == shown_)
        return;
    // Taken before the kept fraction is overwritten, because shownPercent() computes from it.
    const std::optional<int> before = shownPercent();
    shown_ = now;
    update();
    const std::optional<int> after = shownPercent();
    // A step from 0.421 to 0.428 repaints the arc but stays at 42, so nobody is notified.
    if (after == before)
        return;
    emit percentChanged();
    // Told as the figure changes, not at each redraw: a screen reader hears what the
    // centre says.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, after ? *after : 0);
        QAccessible::updateAccessibility(&changed);
    }
}

void CircularProgressView::showEvent(QShowEvent* event)
{
    // The value may be old after a time hidden, so it is read at once instead of at the first
    // tick.
    refresh();
    timer_.start();
    QWidget::showEvent(event);
}

void CircularProgressView::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

void CircularProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();

    const int captionHeight = caption_.isEmpty() ? 0 : fontMetrics().height() + 4;
    // The smaller dimension decides, less 8 pixels of margin: 160 by 160 without a caption gives a
    // side of 152 and a stroke of 15.2.
    const qreal side = std::min<qreal>(width(), height() - captionHeight) - 8;
    if (side <= 0)
        return;
    const qreal thickness = std::max<qreal>(6.0, side / 10.0);
    // The ring and its caption are centred together in the view.
    const qreal top = (height() - side - captionHeight) / 2.0;
    // The pen is centred on the outline, so the rectangle is inset by half the stroke to keep the
    // ring's outer edge within the side.
    const QRectF ring((width() - side) / 2.0 + thickness / 2.0, top + thickness / 2.0,
                      side - thickness, side - thickness);

    QPen track(trackColor(), thickness, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(track);
    painter.drawEllipse(ring);

    if (shown_ && *shown_ > 0.0) {
        QPen arc(colors.color(QPalette::Highlight), thickness, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(arc);
        // Starts at twelve o'clock and runs clockwise, which Qt expresses as a negative span: a
        // fraction of 0.25 becomes -1440.
        painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(*shown_ * kFullCircle)));
    }

    QFont font = painter.font();
    font.setPixelSize(std::max(10, static_cast<int>(side / 5)));
    painter.setFont(font);
    painter.setPen(colors.color(QPalette::WindowText));
    painter.drawText(ring, Qt::AlignCenter, centreText());

    if (!caption_.isEmpty()) {
        // The painter still has the large font of the centre. The local variable hides the
        // widget's font(), hence the explicit this.
        painter.setFont(this->font());
        painter.drawText(QRectF(0, top + side + 4, width(), captionHeight), Qt::AlignCenter,
                         caption_);
    }
}

}  // namespace quorvel
