#pragma once

#include <QAccessibleWidget>

namespace quorvel {

class CircularProgressView;

// What a screen reader learns of a ring: a progress bar named after its caption whose
// value is the percentage it shows, from 0 to 100, and whose description is the text in
// its centre ("–" while it shows no figure). As with Qt's own progress bars, the value
// cannot be set: the progress is the job's, never the user's to change.
class CircularProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CircularProgressAccessible(CircularProgressView* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    const CircularProgressView* view() const;
};

}  // namespace quorvel
