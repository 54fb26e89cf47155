/*
 * Runs a program on a pseudo-terminal and gathers what it writes there, while a second thread may
 * act as the user. The calling thread reads the master side and appends to the session's screen;
 * the watcher thread runs whileRunning, which types, resizes and waits on that screen. The two
 * share screen_ and ended_ under mutex_. When the output ends, the session is marked ended first,
 * then the watcher is joined, the master closed and the child reaped.
 */
#include "Terminal.h"

#include <cerrno>
#include <cstdlib>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quorvel::test {

std::string TerminalSession::screen() const
{
    std::lock_guard lock(mutex_);
    return screen_;
}

void TerminalSession::type(std::string_view keys) const
{
    // A short write counts as a failure too, so the keys arrive whole or the test hears of it.
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("typing into the terminal failed");
}

void TerminalSession::interrupt() const
{
    termios settings{};
    if (::tcgetattr(master_, &settings) != 0)
        throw std::runtime_error("reading the terminal's settings failed");
    // The session starts raw, without echo. With both flags on, the terminal itself shows the
    // typed control character as ^C.
    settings.c_lflag |= ECHO | ECHOCTL;
    if (::tcsetattr(master_, TCSANOW, &settings) != 0)
        throw std::runtime_error("turning the terminal's echo on failed");
    // Byte 3 is the VINTR character set in runInTerminal, so with ISIG on the terminal turns it
    // into SIGINT for the foreground process group.
    type("\x03");
}

void TerminalSession::resize(unsigned short columns) const
{
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0)
        throw std::runtime_error("resizing the terminal failed");
}

bool TerminalSession::waitFor(const std::string& text) const
{
    return waitUntil(
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; });
}

bool TerminalSession::waitUntil(const std::function<bool(const std::string&)>& seen) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // The predicate runs with the mutex held: it must use the text it is given, as a call
            // to screen() from it would deadlock.
            std::lock_guard lock(mutex_);
            if (seen(screen_))
                return true;
            // Checked after the predicate, so text that came just before the program ended still
            // counts as seen.
            if (ended_)
                return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void TerminalSession::append(std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    screen_.append(bytes);
}

void TerminalSession::end()
{
    std::lock_guard lock(mutex_);
    ended_ = true;
}

TerminalResult runInTerminal(const std::vector<std::string>& argv, const std::string& term,
                             const std::string& workingDirectory,
                             const std::function<void(TerminalSession&)>& whileRunning,
                             unsigned short columns)
{
    // Raw output, so that the bytes are the program's own; but Ctrl-C still signals.
    termios settings{};
    ::cfmakeraw(&settings);
    // cfmakeraw clears ISIG, and the zeroed settings hold no interrupt character, so both are set
    // here.
    settings.c_lflag |= ISIG;
    settings.c_cc[VINTR] = 3;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, &settings, &size);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        if (term.empty())
            ::unsetenv("TERM");
        else
            ::setenv("TERM", term.c_str(), 1);
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }

    TerminalSession session(master, pid);
    std::thread watcher;
    if (whileRunning)
        watcher = std::thread([&] { whileRunning(session); });
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            session.append(std::string_view(buffer, static_cast<size_t>(n)));
        else if (n == 0 || errno != EINTR)
            break;  // EIO: the program and everything it started closed the terminal
    }
    // Must come before the join: a watcher waiting for text that never came then stops at its next
    // look instead of after two minutes.
    session.end();
    if (watcher.joinable())
        watcher.join();
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal gives -1; 126 means the working directory could not be entered,
    // 127 that execv failed, unless the program itself exits with these.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, session.screen()};
}

}  // namespace quorvel::test
