#pragma once

#include <QAccessibleWidget>

namespace quorvel {

class CircularProgressView;

// What a screen reader learns of a ring: a progress bar named after its caption whose
// value and description are the percentage it shows, or "–" while it shows no figure.
// It offers no value to set: the accessibility bridge would offer Increase and Decrease
// for one, and the progress is the job's, never the user's to change.
class CircularProgressAccessible : public QAccessibleWidget {
public:
    explicit CircularProgressAccessible(CircularProgressView* view);

    QString text(QAccessible::Text kind) const override;

private:
    const CircularProgressView* view() const;
};

}  // namespace quorvel
