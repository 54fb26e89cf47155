/*
 * Answers a screen reader's questions from the ring's current state and stores nothing itself, so
 * the figures spoken and drawn come from the same shownPercent().
 */
#include "CircularProgressAccessible.h"

#include "CircularProgressView.h"

namespace quorvel {

CircularProgressAccessible::CircularProgressAccessible(CircularProgressView* view)
    : QAccessibleWidget(view, QAccessible::ProgressBar)
{
}

const CircularProgressView* CircularProgressAccessible::view() const
{
    // The cast holds because the constructor accepts no other type of widget.
    return static_cast<const CircularProgressView*>(widget());
}

void* CircularProgressAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The caller receives a bare void pointer, so the conversion to the second base class must
    // happen here, where the type is still known.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString CircularProgressAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name && view()->accessibleName().isEmpty())
        return view()->caption();
    if (kind == QAccessible::Value || kind == QAccessible::Description)
        return view()->centreText();
    return QAccessibleWidget::text(kind);
}

QVariant CircularProgressAccessible::currentValue() const
{
    const std::optional<int> percent = view()->shownPercent();
    // A number is required even when the ring shows none, so that case reads as 0 while the text
    // says "–".
    return percent ? QVariant(*percent) : QVariant(0);
}

void CircularProgressAccessible::setCurrentValue(const QVariant&)
{
}

QVariant CircularProgressAccessible::maximumValue() const
{
    return 100;
}

QVariant CircularProgressAccessible::minimumValue() const
{
    return 0;
}

QVariant CircularProgressAccessible::minimumStepSize() const
{
    return 0;
}

}  // namespace quorvel
