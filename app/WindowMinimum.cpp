#include "WindowMinimum.h"

#include <QEvent>

#include <algorithm>

namespace quorvel {
namespace {

// Follows every new layout of the central widget, which each change of what it shows asks
// for. The designed minimum stays the floor; the window's own layout cannot widen it, since
// an explicit minimum wins over what the layout needs.
class MinimumFollower : public QObject {
public:
    explicit MinimumFollower(QMainWindow& window)
        : QObject(&window), window_(window), designedWidth_(window.minimumWidth())
    {
    }

    void follow()
    {
        const QWidget* central = window_.centralWidget();
        const int needed = central ? central->minimumSizeHint().width() : 0;
        const int width = std::max(designedWidth_, needed);
        if (width != window_.minimumWidth())
            window_.setMinimumWidth(width);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            follow();
        return false;
    }

private:
    QMainWindow& window_;
    int designedWidth_;
};

}  // namespace

void keepMinimumForControls(QMainWindow& window)
{
    auto* follower = new MinimumFollower(window);
    if (QWidget* central = window.centralWidget())
        central->installEventFilter(follower);
    follower->follow();
}

}  // namespace quorvel
