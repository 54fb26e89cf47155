#include "DropTargetAccessible.h"

#include "DropTargetView.h"

#include <QKeySequence>
#include <mutex>

namespace quorvel {
namespace {

QAccessibleInterface* dropTargetInterface(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<DropTargetView*>(object))
        return new DropTargetAccessible(view);
    return nullptr;
}

}  // namespace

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
    if (actionName == pressAction())
        return {QKeySequence(Qt::Key_Return).toString()};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

void DropTargetAccessible::installFactory()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&dropTargetInterface); });
}

}  // namespace quorvel
