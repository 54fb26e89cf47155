#pragma once

#include <QAccessibleWidget>

namespace quorvel {

class CircularProgressView;

// What a screen reader learns of a ring: a progress bar named after its caption whose
// value is the percentage it shows, from 0 to 100, or none while it shows no figure.
class CircularProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CircularProgressAccessible(CircularProgressView* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    QVariant currentValue() const override;
    // The value is the job's, never the user's to set.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

    // Makes accessibility tools meet every ring through this interface.
    static void installFactory();

private:
    const CircularProgressView* view() const;
};

}  // namespace quorvel
