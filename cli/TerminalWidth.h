#pragma once

#include <cstddef>

namespace quorvel::cli {

// Follows the width of the terminal on standard error, as pv does: asked of the terminal
// (TIOCGWINSZ) at the first use and again after each SIGWINCH, whose handler only notes
// that the size changed.
void followTerminalWidth();

// The terminal's width in columns now; 80 when the terminal does not say.
size_t terminalColumns();

}  // namespace quorvel::cli
