#include "CircularProgressAccessible.h"

#include "CircularProgressView.h"

#include <mutex>

namespace quorvel {
namespace {

QAccessibleInterface* ringInterface(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<CircularProgressView*>(object))
        return new CircularProgressAccessible(view);
    return nullptr;
}

}  // namespace

CircularProgressAccessible::CircularProgressAccessible(CircularProgressView* view)
    : QAccessibleWidget(view, QAccessible::ProgressBar)
{
}

const CircularProgressView* CircularProgressAccessible::view() const
{
    return static_cast<const CircularProgressView*>(widget());
}

QString CircularProgressAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name && view()->accessibleName().isEmpty())
        return view()->caption();
    if (kind == QAccessible::Value || kind == QAccessible::Description)
        return view()->centreText();
    return QAccessibleWidget::text(kind);
}

void CircularProgressAccessible::installFactory()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&ringInterface); });
}

}  // namespace quorvel
