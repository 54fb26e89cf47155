#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <memory>
#include <vector>

namespace quorvel {

// A line of the window that tells the user something: the status line, or the detail line
// under it. It holds exactly the text it was given (text()) and lays it out to be read at
// any size: wrapped at a word where it can and anywhere where it must (a long name has no
// spaces to wrap at), scrolling once it is taller than a few lines. Told that its text is
// about the chosen item, it shows that item instead: its name prominent, over its facts
// and its folder, elided in the middle; the full path is in the tooltip. Its context menu
// copies the text whole.
class StatusLineView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit StatusLineView(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // A message, laid out as it is.
    void setText(const QString& text);
    // `text` said of the item at `path`, shown as that item with `facts` (its size, or
    // what a folder holds).
    void setItemText(const QString& text, const QString& path, const QString& facts);
    bool showsItem() const { return !itemPath_.isEmpty(); }

    // What is drawn at the present width, a line each: the text's lines, or an item's
    // name and then its facts and folder.
    QStringList shownLines() const;
    // Every line is in sight without scrolling.
    bool showsEverything() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text laid out for one width: a layout a block, each below the one before.
    struct Blocks {
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        qreal height = 0;
    };
    Blocks layOut(qreal width) const;
    // The height that shows every line, and the most the view asks for.
    int contentHeight(int width) const;
    int tallestHeight() const;
    void relayout();

    QString text_;
    QString itemPath_;
    QString facts_;
    Blocks blocks_;
};

}  // namespace quorvel
