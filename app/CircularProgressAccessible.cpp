/*
 * Answers a screen reader's questions by asking the ring's view at the moment of the call, so it
 * keeps no copy of caption or percentage that could go stale.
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
    return static_cast<const CircularProgressView*>(widget());
}

QString CircularProgressAccessible::text(QAccessible::Text kind) const
{
    // A name set on the view wins; the caption only stands in for an empty one.
    if (kind == QAccessible::Name && view()->accessibleName().isEmpty())
        return view()->caption();
    if (kind == QAccessible::Value || kind == QAccessible::Description)
        return view()->centreText();
    return QAccessibleWidget::text(kind);
}

}  // namespace quorvel
