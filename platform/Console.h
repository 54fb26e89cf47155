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

// Flushes what the program wrote to standard output through stdio, and answers the exit
// status it ends with: `status`, or 1 in place of 0 when a write to standard output failed,
// which is then told on standard error ("PROGRAM: write error: REASON"), as coreutils
// tells it. A reader that went away (EPIPE) costs only the account, never the status that
// tells how the job ended; and a failed write never stops a job, only its end tells it.
int finishStandardOutput(int status, std::string_view program);

// A line on standard error that is redrawn in place (a terminal progress line). An empty
// text clears it; clearing a line that is not shown writes nothing.
void setTransientLine(std::string_view text);

}  // namespace quorvel::console
