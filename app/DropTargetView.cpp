#include "DropTargetView.h"

#include "engine/InputName.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <sys/stat.h>

namespace quorvel {
namespace {

mode_t kindOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

}  // namespace

DropTargetView::DropTargetView(QWidget* parent) : QFrame(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(240, 140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DropTargetView::setDelegate(std::weak_ptr<DropTargetDelegate> delegate)
{
    delegate_ = std::move(delegate);
}

void DropTargetView::setAcceptedExtensions(const QStringList& extensions)
{
    acceptedExtensions_ = extensions;
}

std::optional<QUrl> DropTargetView::admissibleItem(const QList<QUrl>& urls) const
{
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    const QString realPath = QFileInfo(urls.front().toLocalFile()).canonicalFilePath();
    if (realPath.isEmpty())
        return std::nullopt;
    const mode_t kind = kindOf(realPath);
    if (kind == S_IFDIR) {
        const auto delegate = delegate_.lock();
        if (delegate && delegate->admitsFolder(realPath))
            return QUrl::fromLocalFile(realPath);
        return std::nullopt;
    }
    if (kind != S_IFREG)
        return std::nullopt;
    const std::string name = realPath.toStdString();
    for (const QString& accepted : acceptedExtensions_) {
        if (hasExtension(name, accepted.toStdString()))
            return QUrl::fromLocalFile(realPath);
    }
    return std::nullopt;
}

void DropTargetView::dragEnterEvent(QDragEnterEvent* event)
{
    const std::optional<QUrl> item = event->mimeData()->hasUrls()
                                         ? admissibleItem(event->mimeData()->urls())
                                         : std::nullopt;
    if (item)
        event->acceptProposedAction();
    else
        event->ignore();
    setHovering(item.has_value(), item && kindOf(item->toLocalFile()) == S_IFDIR);
}

void DropTargetView::dragMoveEvent(QDragMoveEvent* event)
{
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
        if (auto delegate = delegate_.lock())
            delegate->chooseFileRequested(this);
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

void DropTargetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QColor accent = colors.color(QPalette::Highlight);
    const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);

    const bool marked = hovering_ || hasFocus();
    QPen border(marked ? accent : colors.color(QPalette::Mid), marked ? 3.0 : 2.0,
                hovering_ ? Qt::SolidLine : Qt::DashLine);
    painter.setPen(border);
    QColor fill = hovering_ ? accent : colors.color(QPalette::AlternateBase);
    fill.setAlpha(hovering_ ? 40 : 255);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, 14, 14);

    QFont font = painter.font();
    font.setPixelSize(std::max(14, std::min(height(), width()) / 12));
    painter.setFont(font);
    painter.setPen(colors.color(QPalette::WindowText));
    const QString text = !hovering_        ? tr("Drop an .nsp file or a split folder here")
                         : hoveringFolder_ ? tr("Release to choose this folder")
                                           : tr("Release to choose this file");
    if (hovering_) {
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    // The way without a mouse is told under the main line, smaller; the two are centred
    // together, however many lines the main one wraps to.
    const QString hint = tr("or press Ctrl+O to choose one");
    QFont small = painter.font();
    small.setPixelSize(std::max(11, font.pixelSize() * 2 / 3));
    const QRect textArea = area.adjusted(8, 0, -8, 0).toRect();
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const int mainHeight = QFontMetrics(font).boundingRect(textArea, flags, text).height();
    const int hintHeight = QFontMetrics(small).height();
    const int top = textArea.center().y() - (mainHeight + hintHeight) / 2;
    painter.drawText(QRect(textArea.left(), top, textArea.width(), mainHeight), flags, text);
    painter.setFont(small);
    painter.setPen(colors.color(QPalette::PlaceholderText));
    painter.drawText(QRect(textArea.left(), top + mainHeight, textArea.width(), hintHeight + 8),
                     flags, hint);
}

}  // namespace quorvel
