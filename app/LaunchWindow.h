// SPDX-License-Identifier: MIT
#pragma once

#include "WindowLoader.h"

#include <QString>
#include <optional>

namespace quorvel {

// The main window as the application opens it: loaded, with its icon, and with the file
// or split folder named on the command line chosen exactly as a drop of it would choose
// it. A path the drop target would refuse leaves nothing chosen and the reason on the
// status line. With nothing named, the folder a job in place left midway when the window
// last ran is offered again.
LoadedWindow launchMainWindow(const std::optional<QString>& file, ControllerSetup setup = {});

}  // namespace quorvel
