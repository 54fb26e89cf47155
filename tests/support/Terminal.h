#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quorvel::test {

// A program's pseudo-terminal as the test sees it from the other side: what the program
// wrote on it so far, and keys typed into it.
class TerminalSession {
public:
    TerminalSession(int master, pid_t pid) : master_(master), pid_(pid) {}

    // The program's process id.
    pid_t pid() const { return pid_; }

    std::string screen() const;
    // Types `keys` as a user would: Ctrl-C ("\x03") makes the terminal send SIGINT.
    void type(std::string_view keys) const;
    // Types Ctrl-C with the terminal's echo on: the "^C" it echoes follows, on the screen,
    // everything the program wrote before the terminal sent it SIGINT.
    void interrupt() const;
    // Gives the terminal a new width, as a user dragging its window would: the program
    // gets SIGWINCH.
    void resize(unsigned short columns) const;
    // Waits until the screen holds `text`; false when the program ended first or after
    // two minutes.
    bool waitFor(const std::string& text) const;
    // Waits until `seen` holds for the screen; false when the program ended first or after
    // two minutes.
    bool waitUntil(const std::function<bool(const std::string&)>& seen) const;

    void append(std::string_view bytes);
    void end();

private:
    int master_;
    pid_t pid_;
    mutable std::mutex mutex_;
    std::string screen_;
    bool ended_ = false;
};

struct TerminalResult {
    int exitStatus = -1;  // -1 when killed by a signal
    // Every byte written to the terminal, standard output and error alike, with no
    // output processing: a line feed stays one byte.
    std::string screen;
};

// Runs a program as the only job of a new terminal session of 24 rows and `columns`
// columns, its standard input, output and error on the terminal, with TERM set to `term`
// (unset when empty). `whileRunning`, when given, runs on another thread while the
// program does.
TerminalResult runInTerminal(const std::vector<std::string>& argv, const std::string& term,
                             const std::string& workingDirectory = "",
                             const std::function<void(TerminalSession&)>& whileRunning = {},
                             unsigned short columns = 120);

}  // namespace quorvel::test
