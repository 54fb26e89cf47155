#pragma once

#include <QAccessibleWidget>

namespace quorvel {

class DropTargetView;

// What a screen reader learns of the drop area: a button, since Enter or Space on it opens
// the file dialog, whose press does the same.
class DropTargetAccessible : public QAccessibleWidget {
public:
    explicit DropTargetAccessible(DropTargetView* view);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;
};

}  // namespace quorvel
