#pragma once

#include "platform/FileSystem.h"

#include <QFrame>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace quorvel {

class DropTargetView;

// Why a drag is refused.
enum class DropRefusal { severalItems, notAFileOrFolderTaken, folderNotTaken };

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
    // A drag came in that the view refuses; `path` is its one local item, if it has one.
    virtual void dropRefused(DropTargetView* view, DropRefusal refusal, const QString& path) = 0;
};

// The area the user drops a file onto. It admits a drag only when it carries exactly one
// local item: a regular file with an accepted extension, or a folder its delegate admits
// (a split folder). It refuses anything else at once, so the window never takes what it
// cannot work on, and tells its delegate why. It takes keyboard focus, and Enter or Space
// on it asks for the file dialog instead: to accessibility it is a button that does that.
class DropTargetView : public QFrame {
    Q_OBJECT
public:
    explicit DropTargetView(QWidget* parent = nullptr);

    void setDelegate(std::weak_ptr<DropTargetDelegate> delegate);
    // What the view asks what a dragged path is: the real file system until the window
    // gives it its own.
    void setFileSystem(FileSystem& fileSystem);
    void setAcceptedExtensions(const QStringList& extensions);
    const QStringList& acceptedExtensions() const { return acceptedExtensions_; }
    bool isHovering() const { return hovering_; }

    // The file or folder a drag with these URLs would hand over (links resolved), if it
    // is admissible.
    std::optional<QUrl> admissibleItem(const QList<QUrl>& urls) const;
    // Why a drag with these URLs is refused; none when it is admissible.
    std::optional<DropRefusal> refusalOf(const QList<QUrl>& urls) const;
    // Asks the delegate for the file dialog, as Enter does.
    void requestChooser();

    // The heading as it is drawn at the present size, a line each: wrapped into lines of
    // even length, so that no word is left alone on the last.
    QStringList headingLines() const;
    // The border around the area, told apart from its fill at 3:1 at least, as a
    // control's edge must be, in a light palette or a dark one.
    QColor borderColor() const;
    QColor fillColor() const;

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
    struct Admission {
        std::optional<QUrl> item;
        DropRefusal refusal = DropRefusal::notAFileOrFolderTaken;
        QString path;
    };
    Admission admit(const QList<QUrl>& urls) const;
    // The heading's font, its area, its text and the width its lines are wrapped to.
    struct Heading {
        QFont font;
        QRect area;
        QString text;
        int width = 0;
        int height = 0;
    };
    Heading heading() const;
    void setHovering(bool hovering, bool overFolder = false);

    std::weak_ptr<DropTargetDelegate> delegate_;
    FileSystem* fileSystem_ = &posixFileSystem();
    QStringList acceptedExtensions_;
    bool hovering_ = false;
    bool hoveringFolder_ = false;
};

}  // namespace quorvel
