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
// spaces to wrap at), scrolling once it is taller than a few lines. A path that a message
// names goes on a line of its own after it, elided in the middle where the line is short,
// so the sentence is read first. Told that its text is about the chosen item, it shows
// that item instead: its name prominent, over its facts and its folder, elided in the
// middle; the full path is in the tooltip. Names and paths are shown plain, with their
// control characters made visible. Tab reaches it; Ctrl+C and its context menu copy the
// text, or the path, whole.
class StatusLineView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit StatusLineView(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // A message, laid out as it is.
    void setText(const QString& text);
    // A message that names `path`, which follows it on a line of its own; text() is the
    // two, a space between.
    void setText(const QString& sentence, const QString& path);
    // `text` said of the item at `path`, shown as that item with `facts` (its size, or
    // what a folder holds).
    void setItemText(const QString& text, const QString& path, const QString& facts);
    bool showsItem() const { return !itemPath_.isEmpty(); }
    // The path the message names, or the item's; empty when there is none.
    const QString& path() const { return showsItem() ? itemPath_ : path_; }
    // The message without the path it names.
    const QString& sentence() const { return sentence_; }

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
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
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
    void show(const QString& sentence, const QString& path, const QString& itemPath,
              const QString& facts);
    // What Ctrl+C copies: the item's path, or the whole message.
    QString copiedText() const;

    QString text_;
    QString sentence_;
    QString path_;
    QString itemPath_;
    QString facts_;
    Blocks blocks_;
};

}  // namespace quorvel
