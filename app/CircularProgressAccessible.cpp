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

void* CircularProgressAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString CircularProgressAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name && view()->accessibleName().isEmpty())
        return view()->caption();
    if (kind == QAccessible::Value)
        return view()->centreText();
    return QAccessibleWidget::text(kind);
}

QVariant CircularProgressAccessible::currentValue() const
{
    const std::optional<int> percent = view()->shownPercent();
    return percent ? QVariant(*percent) : QVariant();
}

void CircularProgressAccessible::installFactory()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&ringInterface); });
}

}  // namespace quorvel
