#pragma once

namespace quorvel {

// Starts the desktop application: answers --help and --version without a display, or
// opens the main window, with the file named on the command line chosen, and runs the
// event loop until the application quits. Returns the exit status.
int applicationMain(int argc, char** argv);

}  // namespace quorvel
