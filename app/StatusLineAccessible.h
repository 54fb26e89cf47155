#pragma once

#include <QAccessibleWidget>

namespace quorvel {

class StatusLineView;

// What a screen reader learns of the status line and the detail line: a text, read by its
// name, which is the whole message with its path as the window shows it.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLineView* view);
};

}  // namespace quorvel
