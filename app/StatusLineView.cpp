/*
 * Lays out and paints blocks of text in a scroll area whose height follows from its width. The
 * setters store the strings and call relayout, which builds blocks_ through layOut, sets the
 * scroll range and asks for a repaint. Painting and shownLines read that stored result, so a
 * change of text, font, style or size has to go through relayout first. Height queries run layOut
 * afresh for the width asked about and leave blocks_ alone.
 */
#include "StatusLineView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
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
    // A font sized in pixels reports a point size of -1, so whichever unit is in use gets scaled:
    // 10 pt becomes 11.5 pt, 16 px becomes 18 px.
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
        // The width decides how much text this line takes, so it is set before the next line is
        // created.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + leading;
    }
    layout.endLayout();
    return y;
}

}  // namespace

StatusLineView::StatusLineView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout switches this bar on and off itself, because it must know which width the lines
    // get.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatusLineView::setText(const QString& text)
{
    // The empty path also clears an item shown earlier, which turns showsItem() false.
    setItemText(text, {}, {});
}

void StatusLineView::setItemText(const QString& text, const QString& path, const QString& facts)
{
    text_ = text;
    itemPath_ = path;
    facts_ = facts;
    setToolTip(path);
    setAccessibleName(text);
    relayout();
    // The height wanted depends on the text, so the enclosing layout has to ask again.
    updateGeometry();
}

StatusLineView::Blocks StatusLineView::layOut(qreal width) const
{
    Blocks blocks;
    const auto add = [&](const QString& text, const QFont& font, QTextOption::WrapMode wrap) {
        // A QTextLayout can be neither copied nor moved, so the vector holds pointers.
        auto layout = std::make_unique<QTextLayout>(text, font);
        // The height so far is the top of the new block, and its end becomes the new total.
        blocks.height = layOutBlock(*layout, width, blocks.height, wrap);
        blocks.layouts.push_back(std::move(layout));
    };
    if (!showsItem()) {
        if (!text_.isEmpty())
            add(text_, font(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        return blocks;
    }
    const QFileInfo item(itemPath_);
    add(item.fileName(), nameFont(font()), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The facts stay whole; the folder gives way, from its middle, where both ends say most.
    const QString lead = facts_.isEmpty() ? tr("in ") : tr("%1 · in ").arg(facts_);
    const QFontMetricsF metrics(font());
    // With a width of 300 and a lead of 80, the folder gets 220; a lead wider than the view leaves
    // it 0, not a negative width.
    const QString folder = metrics.elidedText(
        item.path(), Qt::ElideMiddle, std::max<qreal>(0, width - metrics.horizontalAdvance(lead)));
    add(lead + folder, font(), QTextOption::NoWrap);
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
    // The text is measured inside the margins, which are added back to the height below.
    const int content = contentHeight(inner);
    return (showsItem() ? content : std::min(content, tallestHeight())) + margins.top() +
           margins.bottom();
}

QSize StatusLineView::sizeHint() const
{
    // The floor of 200 keeps a very narrow view from asking for a tall column of short lines.
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize StatusLineView::minimumSizeHint() const
{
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
    // Decided by the full-width pass alone: narrower lines are never shorter in total, so the
    // second pass cannot undo the need for the bar.
    const bool scrolls = blocks_.height > inner.height();
    if (scrolls)
        blocks_ = layOut(inner.width() - verticalScrollBar()->sizeHint().width());
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // Changing the policy can resize the viewport and lead back here through resizeEvent; that
    // inner run finds the policy already set and goes no further down this path.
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
    // Either change can alter the metrics the stored lines were measured with, and a style also
    // sets the scroll bar's width.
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
    const QPointF origin(0, spare > 0 ? spare / 2 : -verticalScrollBar()->value());
    for (const auto& layout : blocks_.layouts)
        layout->draw(&painter, origin);
}

void StatusLineView::contextMenuEvent(QContextMenuEvent* event)
{
    if (text_.isEmpty())
        return;
    QMenu menu(this);
    // The action reads the members when it is triggered, so text that arrives while the menu is
    // open is what gets copied.
    menu.addAction(showsItem() ? tr("Copy Path") : tr("Copy"), this, [this] {
        QGuiApplication::clipboard()->setText(showsItem() ? itemPath_ : text_);
    });
    menu.exec(event->globalPos());
}

}  // namespace quorvel
