#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace quorvel {

class DropTargetView;

// What the drop target reports to; held weakly by the view.
class DropTargetDelegate {
public:
    virtual ~DropTargetDelegate() = default;
    virtual void fileDropped(DropTargetView* view, const QUrl& url) = 0;
    virtual void filesDropped(DropTargetView* view, const QList<QUrl>& urls) = 0;
    // The user asked, from the keyboard, to choose a file without dragging.
    virtual void chooseFileRequested(DropTargetView* view) = 0;
    // Whether the folder at `path` (links resolved) is one the window takes: a split
    // folder, as the engine reads it.
    virtual bool admitsFolder(const QString& path) = 0;
};

// The area the user drops a file onto. It admits a drag only when it carries exactly one
// local item: a regular file with an accepted extension, or a folder its delegate admits
// (a split folder). It refuses anything else at once, so the window never takes what it
// cannot work on. It takes keyboard focus, and Enter or Space on it asks for the file
// dialog instead.
class DropTargetView : public QFrame {
    Q_OBJECT
public:
    explicit DropTargetView(QWidget* parent = nullptr);

    void setDelegate(std::weak_ptr<DropTargetDelegate> delegate);
    void setAcceptedExtensions(const QStringList& extensions);
    const QStringList& acceptedExtensions() const { return acceptedExtensions_; }
    bool isHovering() const { return hovering_; }

    // The file or folder a drag with these URLs would hand over (links resolved), if it
    // is admissible.
    std::optional<QUrl> admissibleItem(const QList<QUrl>& urls) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering, bool overFolder = false);

    std::weak_ptr<DropTargetDelegate> delegate_;
    QStringList acceptedExtensions_;
    bool hovering_ = false;
    bool hoveringFolder_ = false;
};

}  // namespace quorvel
