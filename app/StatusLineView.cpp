/*
 * The strings that show() stores decide what the view displays. From them layOut() builds text
 * layouts for a given width, and relayout() keeps the result in blocks_ and sets the scroll bar to
 * match. Painting, shownLines() and showsEverything() only read blocks_, so a change of text,
 * size, font or style has to go through relayout() first. Height queries lay out afresh for the
 * width asked about and leave blocks_ alone.
 */
#include "StatusLineView.h"

#include "AccessibleFactory.h"
#include "StatusLineAccessible.h"
#include "VisibleText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <cmath>

namespace quorvel {
namespace {

// Taller than this, a message scrolls: the window keeps room for its controls. An item is
// shown whole, since a name has at most 255 bytes.
constexpr int kMostLines = 7;
// The name of an item, a little larger than the text around it.
constexpr qreal kNameScale = 1.15;

QFont nameFont(const QFont& font)
{
    QFont name = font;
    name.setBold(true);
    // A font is sized in points or in pixels, and pointSizeF() is not positive for one sized in
    // pixels. So 10 points become 11.5, while 13 pixels become 14.95 and are rounded to 15.
    if (name.pointSizeF() > 0)
        name.setPointSizeF(name.pointSizeF() * kNameScale);
    else
        name.setPixelSize(static_cast<int>(std::lround(name.pixelSize() * kNameScale)));
    return name;
}

// Lays out `text` centred in lines of `width`, from `top` down; answers where it ends.
qreal layOutBlock(QTextLayout& layout, qreal width, qreal top, QTextOption::WrapMode wrap)
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = top;
    const qreal leading = QFontMetricsF(layout.font()).leading();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // The leading is added after the last line too, so that the next block, which starts at
        // the returned y, keeps the same gap.
        y += line.height() + leading;
    }
    layout.endLayout();
    return y;
}

}  // namespace

StatusLineView::StatusLineView(QWidget* parent) : QAbstractScrollArea(parent)
{
    installAccessibleFactory<StatusLineView, StatusLineAccessible>();
    setFrameShape(QFrame::NoFrame);
    // Reached by Tab, never by a click: a click on a line of text does not take focus
    // from a button.
    setFocusPolicy(Qt::TabFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatusLineView::setText(const QString& text)
{
    show(text, {}, {}, {});
}

void StatusLineView::setText(const QString& sentence, const QString& path)
{
    show(sentence, path, {}, {});
}

void StatusLineView::setItemText(const QString& text, const QString& path, const QString& facts)
{
    show(text, {}, path, facts);
}

void StatusLineView::show(const QString& sentence, const QString& path, const QString& itemPath,
                          const QString& facts)
{
    sentence_ = sentence;
    path_ = path;
    // The path is kept exactly as given, since this is what gets copied; visibleText() is applied
    // only where a path is drawn or spoken.
    text_ = path.isEmpty() ? sentence : sentence + QLatin1Char(' ') + path;
    itemPath_ = itemPath;
    facts_ = facts;
    // This calls the method, not the parameter that hides it; it reads path_ and itemPath_, which
    // must be stored by now.
    setToolTip(this->path());
    setAccessibleName(path.isEmpty() ? text_ : sentence + QLatin1Char(' ') + visibleText(path));
    relayout();
    updateGeometry();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

StatusLineView::Blocks StatusLineView::layOut(qreal width) const
{
    Blocks blocks;
    // Each block starts at the height reached so far, so line positions count from the top of the
    // first block and one origin serves to draw them all.
    const auto add = [&](const QString& text, const QFont& font, QTextOption::WrapMode wrap) {
        auto layout = std::make_unique<QTextLayout>(text, font);
        blocks.height = layOutBlock(*layout, width, blocks.height, wrap);
        blocks.layouts.push_back(std::move(layout));
    };
    const QFontMetricsF metrics(font());
    // A path gives way from its middle, where both ends say most.
    const auto elided = [&](const QString& path, qreal room) {
        // The room is negative when the lead alone is wider than the view: a width of 200 and a
        // lead of 230 give -30, taken as 0.
        return metrics.elidedText(visibleText(path), Qt::ElideMiddle, std::max<qreal>(0, room));
    };
    if (!showsItem()) {
        if (!sentence_.isEmpty())
            add(sentence_, font(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        if (!path_.isEmpty())
            add(elided(path_, width), font(), QTextOption::NoWrap);
        return blocks;
    }
    const QFileInfo item(itemPath_);
    add(visibleText(item.fileName()), nameFont(font()), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The facts stay whole; the folder gives way.
    const QString lead = facts_.isEmpty() ? tr("in ") : tr("%1 · in ").arg(facts_);
    add(lead + elided(item.path(), width - metrics.horizontalAdvance(lead)), font(),
        QTextOption::NoWrap);
    return blocks;
}

int StatusLineView::contentHeight(int width) const
{
    return static_cast<int>(std::ceil(layOut(width).height));
}

int StatusLineView::tallestHeight() const
{
    return kMostLines * fontMetrics().lineSpacing();
}

int StatusLineView::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const int content = contentHeight(inner);
    return (showsItem() ? content : std::min(content, tallestHeight())) + margins.top() +
           margins.bottom();
}

QSize StatusLineView::sizeHint() const
{
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize StatusLineView::minimumSizeHint() const
{
    // One line high, often less than the hint: a layout short of room can squeeze the view, and
    // the scroll bar makes up for it.
    return {fontMetrics().averageCharWidth() * 12, fontMetrics().lineSpacing()};
}

QStringList StatusLineView::shownLines() const
{
    QStringList lines;
    for (const auto& layout : blocks_.layouts) {
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << layout->text().mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}

bool StatusLineView::showsEverything() const
{
    return blocks_.height <= viewport()->height();
}

void StatusLineView::relayout()
{
    // The scroll bar comes only when the lines do not fit the whole width, and then takes
    // its room from them.
    const QRect inner = contentsRect();
    blocks_ = layOut(inner.width());
    const bool scrolls = blocks_.height > inner.height();
    if (scrolls)
        blocks_ = layOut(inner.width() - verticalScrollBar()->sizeHint().width());
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // A new policy can resize the viewport, which comes back here through resizeEvent(); the inner
    // call finds the policy already set, so it ends there.
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    const int overflow = static_cast<int>(std::ceil(blocks_.height)) - viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, overflow));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(fontMetrics().lineSpacing());
    viewport()->update();
}

void StatusLineView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void StatusLineView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // Either can change the line heights, and a style also the scroll bar's width, so layouts and
    // size hints are out of date.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        relayout();
        updateGeometry();
    }
}

void StatusLineView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::WindowText));
    // Shorter than the view, the lines sit in its middle; taller, they scroll.
    const qreal spare = viewport()->height() - blocks_.height;
    // A view of 100 with 60 of lines draws from 20; when the lines overflow and the bar stands at
    // 30, from -30.
    const QPointF origin(0, spare > 0 ? spare / 2 : -verticalScrollBar()->value());
    for (const auto& layout : blocks_.layouts)
        layout->draw(&painter, origin);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = viewport()->rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

QString StatusLineView::copiedText() const
{
    return showsItem() ? itemPath_ : text_;
}

void StatusLineView::contextMenuEvent(QContextMenuEvent* event)
{
    if (text_.isEmpty())
        return;
    QMenu menu(this);
    // The menu runs its own event loop, during which the text may change; the actions read it when
    // chosen, so they copy what is held by then.
    menu.addAction(showsItem() ? tr("Copy Path") : tr("Copy"), this,
                   [this] { QGuiApplication::clipboard()->setText(copiedText()); });
    if (!showsItem() && !path_.isEmpty()) {
        menu.addAction(tr("Copy Path"), this,
                       [this] { QGuiApplication::clipboard()->setText(path_); });
    }
    // From the keyboard, the menu opens at the line rather than wherever the pointer is.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center())
                                                                     : event->globalPos();
    menu.exec(at);
}

void StatusLineView::keyPressEvent(QKeyEvent* event)
{
    // With nothing to copy, the key goes on to the base class and the clipboard keeps its
    // contents.
    if (event->matches(QKeySequence::Copy) && !text_.isEmpty()) {
        QGuiApplication::clipboard()->setText(copiedText());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void StatusLineView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The focus rectangle is drawn on the viewport, so that is what must be repainted.
    viewport()->update();
}

void StatusLineView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace quorvel
