#pragma once

#include <QWidget>

namespace quorvel {

// The window opens at the size and place it had when it was last resized or moved, where
// the screen still holds that, and keeps telling them as they change.
void keepGeometry(QWidget& window);

}  // namespace quorvel
