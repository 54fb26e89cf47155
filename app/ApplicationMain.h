#pragma once

namespace quorvel {

// Starts the desktop application: loads the main window from its interface file and runs
// the event loop until the application quits.
int applicationMain(int argc, char** argv);

}  // namespace quorvel
