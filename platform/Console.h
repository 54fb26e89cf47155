#pragma once

#include <string_view>

namespace quorvel::console {

// Writes `text` and a line feed to standard output as one write, under one lock, so a
// line printed by another thread at the same moment never splits it. A transient line
// on the terminal is cleared first and stays cleared until it is set again, so nothing
// of it is ever left beside or after the line.
void printLine(std::string_view text);
// The same on standard error.
void printErrorLine(std::string_view text);

// A line on standard error that is redrawn in place (a terminal progress line). An empty
// text clears it; clearing a line that is not shown writes nothing.
void setTransientLine(std::string_view text);

}  // namespace quorvel::console
