// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace quorvel {

// The icon of the application: the installed theme's, so that the window and the desktop
// show the same one, or else the drawing built into the program.
QIcon applicationIcon();

}  // namespace quorvel
