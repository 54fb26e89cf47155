#pragma once

#include <QMainWindow>

namespace quorvel {

// The window's minimum size is its designed one, made wider whenever the controls its
// central widget shows need more: a button shown, or made the default, whose frame is
// wider, never has its title cut off at the smallest size.
void keepMinimumForControls(QMainWindow& window);

}  // namespace quorvel
