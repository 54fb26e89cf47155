/*
 * Restores the window's saved geometry from the settings, then watches the window through an event
 * filter that writes the geometry back on later moves and resizes.
 */
#include "WindowGeometry.h"

#include <QEvent>
#include <QSettings>

namespace quorvel {
namespace {

constexpr const char* kGeometryKey = "windowGeometry";

// Saves the window's geometry each time it settles at a new size or place.
class GeometryKeeper : public QObject {
public:
    explicit GeometryKeeper(QWidget& window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Changes made while the window is hidden are not saved, so setting it up leaves the
        // stored value alone.
        if (watched == &window_ && window_.isVisible() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            QSettings("Quorvel", "Quorvel").setValue(kGeometryKey, window_.saveGeometry());
        // False lets the event go on to the window.
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

void keepGeometry(QWidget& window)
{
    const QByteArray saved = QSettings("Quorvel", "Quorvel").value(kGeometryKey).toByteArray();
    if (!saved.isEmpty())
        window.restoreGeometry(saved);
    // The window is the filter's parent and deletes it.
    window.installEventFilter(new GeometryKeeper(window));
}

}  // namespace quorvel
