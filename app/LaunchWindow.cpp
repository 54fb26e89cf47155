// SPDX-License-Identifier: MIT
#include "LaunchWindow.h"

#include "ApplicationIcon.h"

namespace quorvel {

LoadedWindow launchMainWindow(const std::optional<QString>& file, ControllerSetup setup)
{
    LoadedWindow loaded = loadMainWindow(std::move(setup));
    loaded.window->setWindowIcon(applicationIcon());
    // Any path given, even one that is then refused, keeps the stopped folder from being offered,
    // since only one branch runs.
    if (file)
        loaded.controller->openPath(*file);
    else
        loaded.controller->offerStoppedFolder();
    return loaded;
}

}  // namespace quorvel
