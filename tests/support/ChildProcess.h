#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvel::test {

struct ChildResult {
    int exitStatus = -1;  // -1 when killed by a signal
    std::string out;
    std::string err;
};

enum class StandardOutput {
    captured,
    // A pipe whose reader has gone: every write to it fails with EPIPE (or SIGPIPE).
    readerGone,
};

// Runs a program in `workingDirectory` with standard input closed and its two outputs
// captured (neither is a terminal), and waits for it. `whileRunning`, when given, is called
// on another thread with the program's process id once it has started (to signal it), and
// has returned before the program is reaped.
ChildResult runProgram(const std::vector<std::string>& argv,
                       const std::string& workingDirectory = "",
                       StandardOutput output = StandardOutput::captured,
                       const std::function<void(pid_t)>& whileRunning = {});

// Waits until the process has stopped (SIGSTOP), as a test child does at a point where the
// test acts on it; false when it ended first or after two minutes.
bool waitUntilStopped(pid_t pid);

// Waits until the main thread of process `pid` has gone to sleep `times` times more, as one
// that wakes at an interval to look for a signal does each time round; false when the
// process ended first or after two minutes. A program held at a paused volume by its other
// threads has, twice round, looked for a signal sent before this was called.
bool waitUntilMainThreadSlept(pid_t pid, int times);

// Starts a program with its outputs thrown away; the caller kills and reaps it.
pid_t startProgram(const std::vector<std::string>& argv);

std::vector<std::string> splitLines(const std::string& text);

}  // namespace quorvel::test
