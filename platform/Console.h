#pragma once

#include <string_view>

namespace quorvel::console {

// Writes `text` and a line feed to standard output as one write, under one lock, so a
// line printed by another thread at the same moment never splits it.
void printLine(std::string_view text);

// A line on standard error that is redrawn in place (a terminal progress line). Lines
// printed meanwhile are written above it. An empty text clears it.
void setTransientLine(std::string_view text);

}  // namespace quorvel::console
