/*
 * Adds a press to the actions the widget already offers and sends it to requestChooser(), the
 * method the view's key handler calls too. Other actions go to the base class.
 */
#include "DropTargetAccessible.h"

#include "DropTargetView.h"

#include <QKeySequence>

namespace quorvel {

DropTargetAccessible::DropTargetAccessible(DropTargetView* view)
    : QAccessibleWidget(view, QAccessible::Button)
{
}

QStringList DropTargetAccessible::actionNames() const
{
    return QAccessibleWidget::actionNames() << pressAction();
}

void DropTargetAccessible::doAction(const QString& actionName)
{
    if (actionName == pressAction())
        static_cast<DropTargetView*>(widget())->requestChooser();
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList DropTargetAccessible::keyBindingsForAction(const QString& actionName) const
{
    // Return alone is named here, though the view also answers Enter and Space.
    if (actionName == pressAction())
        return {QKeySequence(Qt::Key_Return).toString()};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

}  // namespace quorvel
