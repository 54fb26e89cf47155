/*
 * Judges what a drag carries, reports the outcome to a delegate and draws the area to match. Each
 * drag is judged by admit on entry and again on the drop, so an item that changed in between is
 * judged afresh; the moves between rely on the hovering flag that entry set. That flag and its
 * folder companion also pick the fill, border and heading, and setHovering asks for a repaint when
 * either changes. The delegate is locked for each call, so one that is gone is passed over.
 */
#include "DropTargetView.h"

#include "AccessibleFactory.h"
#include "DropTargetAccessible.h"
#include "PathProbe.h"

#include "engine/InputName.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace quorvel {
namespace {

// Shared by the measuring in heading() and the drawing in paintEvent, so that the text wraps as it
// was measured.
constexpr int kHeadingFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
constexpr double kLeastBorderContrast = 3.0;

// The contrast of two colours as WCAG 2 measures it, from 1:1 to 21:1.
double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        // Undoes the sRGB curve, since the weights below hold for linear light: a channel of 0.5
        // becomes about 0.214.
        const auto linear = [](double channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero: white and black give 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

}  // namespace

DropTargetView::DropTargetView(QWidget* parent) : QFrame(parent)
{
    installAccessibleFactory<DropTargetView, DropTargetAccessible>();
    // Without this Qt delivers no drag or drop events to the widget.
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Low enough that a long name on the status line below keeps its room at the
    // window's smallest size.
    setMinimumSize(240, 80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DropTargetView::setDelegate(std::weak_ptr<DropTargetDelegate> delegate)
{
    delegate_ = std::move(delegate);
}

void DropTargetView::setFileSystem(FileSystem& fileSystem)
{
    // Held as a bare pointer: the file system must outlive the view.
    fileSystem_ = &fileSystem;
}

void DropTargetView::setAcceptedExtensions(const QStringList& extensions)
{
    acceptedExtensions_ = extensions;
}

DropTargetView::Admission DropTargetView::admit(const QList<QUrl>& urls) const
{
    if (urls.size() > 1)
        return {std::nullopt, DropRefusal::severalItems, {}};
    // An empty list ends here too, and like a remote URL it gives the delegate no path to name.
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return {std::nullopt, DropRefusal::notAFileOrFolderTaken, {}};
    const QString given = urls.front().toLocalFile();
    // From here on the target is judged, not the link: the extension tested below is that of the
    // resolved path.
    const Result<std::string> resolved = fileSystem_->resolvedPath(given.toStdString());
    if (!resolved)
        return {std::nullopt, DropRefusal::notAFileOrFolderTaken, given};
    const QString realPath = QString::fromStdString(*resolved);
    const Result<FileInfo> info = fileSystem_->infoAt(*resolved);
    // An item whose info cannot be read counts as other and falls through to the last refusal.
    const ItemKind kind = info ? info->kind : ItemKind::other;
    if (kind == ItemKind::directory) {
        // With no delegate alive, no folder is admitted.
        const auto delegate = delegate_.lock();
        if (delegate && delegate->admitsFolder(realPath))
            return {QUrl::fromLocalFile(realPath), {}, realPath};
        return {std::nullopt, DropRefusal::folderNotTaken, realPath};
    }
    if (kind == ItemKind::regularFile) {
        // Until extensions are set the list is empty, and every file is refused.
        for (const QString& accepted : acceptedExtensions_) {
            if (hasExtension(*resolved, accepted.toStdString()))
                return {QUrl::fromLocalFile(realPath), {}, realPath};
        }
    }
    return {std::nullopt, DropRefusal::notAFileOrFolderTaken, realPath};
}

std::optional<QUrl> DropTargetView::admissibleItem(const QList<QUrl>& urls) const
{
    return admit(urls).item;
}

std::optional<DropRefusal> DropTargetView::refusalOf(const QList<QUrl>& urls) const
{
    const Admission admission = admit(urls);
    // The item must be asked first: an admitted one still carries a refusal value, which means
    // nothing.
    if (admission.item)
        return std::nullopt;
    return admission.refusal;
}

void DropTargetView::requestChooser()
{
    if (auto delegate = delegate_.lock())
        delegate->chooseFileRequested(this);
}

void DropTargetView::dragEnterEvent(QDragEnterEvent* event)
{
    const Admission admission = event->mimeData()->hasUrls()
                                    ? admit(event->mimeData()->urls())
                                    : Admission{
                                          std::nullopt, DropRefusal::notAFileOrFolderTaken, {}};
    const std::optional<QUrl>& item = admission.item;
    if (item) {
        event->acceptProposedAction();
    } else {
        // A refusal is reported here, once as the drag enters, and not on each move.
        event->ignore();
        if (auto delegate = delegate_.lock())
            delegate->dropRefused(this, admission.refusal, admission.path);
    }
    setHovering(item.has_value(),
                item && kindThroughLinks(*fileSystem_, item->toLocalFile().toStdString()) ==
                            ItemKind::directory);
}

void DropTargetView::dragMoveEvent(QDragMoveEvent* event)
{
    // Moves come in quick succession, so they reuse the verdict of the entry instead of asking the
    // file system again.
    if (hovering_)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropTargetView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHovering(false);
    QFrame::dragLeaveEvent(event);
}

void DropTargetView::dropEvent(QDropEvent* event)
{
    // No leave event follows a drop, so the hover is cleared here, before the early return.
    setHovering(false);
    const auto file = event->mimeData()->hasUrls() ? admissibleItem(event->mimeData()->urls())
                                                   : std::nullopt;
    if (!file) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (auto delegate = delegate_.lock())
        delegate->fileDropped(this, *file);
}

void DropTargetView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        requestChooser();
        event->accept();
        return;
    default: QFrame::keyPressEvent(event);
    }
}

// The border shows where the keyboard is, as it shows a drag over the view.
void DropTargetView::focusInEvent(QFocusEvent* event)
{
    update();
    QFrame::focusInEvent(event);
}

void DropTargetView::focusOutEvent(QFocusEvent* event)
{
    update();
    QFrame::focusOutEvent(event);
}

void DropTargetView::setHovering(bool hovering, bool overFolder)
{
    if (hovering_ == hovering && hoveringFolder_ == overFolder)
        return;
    hovering_ = hovering;
    hoveringFolder_ = overFolder;
    update();
}

QColor DropTargetView::fillColor() const
{
    if (hovering_) {
        QColor fill = palette().color(QPalette::Highlight);
        // An alpha of 40 in 255 lets the background show through. contrastRatio ignores alpha, but
        // borderColor returns before measuring while a drag hovers.
        fill.setAlpha(40);
        return fill;
    }
    return palette().color(QPalette::AlternateBase);
}

QColor DropTargetView::borderColor() const
{
    const QPalette& colors = palette();
    if (hovering_ || hasFocus())
        return colors.color(QPalette::Highlight);
    // The palette's own edge colour where it stands out enough; else moved towards the
    // text colour, which stands out from any background the palette pairs it with.
    const QColor fill = fillColor();
    const QColor text = colors.color(QPalette::WindowText);
    QColor border = colors.color(QPalette::Mid);
    // Each step blends afresh from the palette's Mid, a tenth further: a channel of 0.6 with text
    // at 0 is 0.42 at step 3. Step 10 is the text colour itself, where the loop ends even if the
    // contrast is still short.
    for (int step = 1; step <= 10 && contrastRatio(border, fill) < kLeastBorderContrast; ++step) {
        const double t = step / 10.0;
        const QColor mid = colors.color(QPalette::Mid);
        border = QColor::fromRgbF(
            static_cast<float>(mid.redF() + (text.redF() - mid.redF()) * t),
            static_cast<float>(mid.greenF() + (text.greenF() - mid.greenF()) * t),
            static_cast<float>(mid.blueF() + (text.blueF() - mid.blueF()) * t));
    }
    return border;
}

DropTargetView::Heading DropTargetView::heading() const
{
    Heading heading;
    // The first inset is that of the painted frame, the second keeps the text off its sides: a 240
    // by 80 view leaves 212 by 68.
    heading.area = QRectF(rect()).adjusted(6, 6, -6, -6).adjusted(8, 0, -8, 0).toRect();
    heading.font = font();
    // A twelfth of the shorter side, but at least 14: 240 by 80 gives 14, 600 by 480 gives 40.
    heading.font.setPixelSize(std::max(14, std::min(height(), width()) / 12));
    heading.text = !hovering_        ? tr("Drop an .nsp file or a split folder here")
                   : hoveringFolder_ ? tr("Release to choose this folder")
                                     : tr("Release to choose this file");
    // The narrowest width that wraps into no more lines than the whole width does, so that
    // the lines come out even.
    const QFontMetrics metrics(heading.font);
    const auto heightAt = [&](int width) {
        return metrics.boundingRect(QRect(0, 0, width, 100000), kHeadingFlags, heading.text)
            .height();
    };
    // At least 1, so that the search below has a valid range even in a tiny view.
    const int full = std::max(1, heading.area.width());
    const int fullHeight = heightAt(full);
    int low = 1;
    int high = full;
    // A binary search in which high always fits the full height. If 130 pixels still give two
    // lines and 129 give three, it ends at 130. It relies on the text never getting shorter as the
    // width shrinks.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (heightAt(middle) <= fullHeight)
            high = middle;
        else
            low = middle + 1;
    }
    heading.width = high;
    heading.height = fullHeight;
    return heading;
}

QStringList DropTargetView::headingLines() const
{
    const Heading shown = heading();
    QTextLayout layout(shown.text, shown.font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width found by heading() makes the breaks follow those of the painted text.
        line.setLineWidth(shown.width);
        // A line's length counts the space it was broken at, which is trimmed off.
        lines << shown.text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void DropTargetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    // The pen straddles the edge, so the inset must exceed half its width, 1.5 at the widest.
    const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);

    // Focus alone thickens the border but leaves it dashed; a drag also makes it solid.
    const bool marked = hovering_ || hasFocus();
    painter.setPen(
        QPen(borderColor(), marked ? 3.0 : 2.0, hovering_ ? Qt::SolidLine : Qt::DashLine));
    painter.setBrush(fillColor());
    painter.drawRoundedRect(area, 14, 14);

    const Heading shown = heading();
    painter.setFont(shown.font);
    painter.setPen(colors.color(QPalette::WindowText));
    // Centres the narrowed text box: 130 wide in an area of 212, it moves in by 41.
    const int left = shown.area.left() + (shown.area.width() - shown.width) / 2;
    if (hovering_) {
        // No hint is drawn during a drag, so the heading is centred alone in the whole area.
        painter.drawText(QRect(left, shown.area.top(), shown.width, shown.area.height()),
                         Qt::AlignCenter | Qt::TextWordWrap, shown.text);
        return;
    }
    // The way without a mouse is told under the main line, smaller; the two are centred
    // together, however many lines the main one wraps to.
    const QString hint = tr("or press Ctrl+O to choose one");
    QFont small = shown.font;
    // Two thirds of the heading's size, but at least 11: 40 gives 26, while 14 would give 9 and so
    // gets 11.
    small.setPixelSize(std::max(11, shown.font.pixelSize() * 2 / 3));
    const int hintHeight = QFontMetrics(small).height();
    // With the centre at 40 and heights of 34 and 14, the heading starts at 16 and the hint at 50.
    const int top = shown.area.center().y() - (shown.height + hintHeight) / 2;
    painter.drawText(QRect(left, top, shown.width, shown.height), kHeadingFlags, shown.text);
    painter.setFont(small);
    painter.setPen(colors.color(QPalette::PlaceholderText));
    // The hint gets the area's full width, since shown.width was fitted to the heading and could
    // wrap it.
    painter.drawText(QRect(shown.area.left(), top + shown.height, shown.area.width(),
                           hintHeight + 8),
                     kHeadingFlags, hint);
}

}  // namespace quorvel
