#include "TerminalWidth.h"

#include <atomic>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quorvel::cli {
namespace {

constexpr size_t kUnknownWidth = 80;

// Set by the handler, and at the start so that the first use asks.
std::atomic<bool> resized = true;
static_assert(std::atomic<bool>::is_always_lock_free);

void noteResize(int)
{
    resized = true;
}

}  // namespace

void followTerminalWidth()
{
    struct sigaction action {};
    action.sa_handler = noteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &action, nullptr);
}

size_t terminalColumns()
{
    // Only the main thread draws the line, so the width read last needs no lock.
    static size_t columns = kUnknownWidth;
    if (resized.exchange(false)) {
        winsize size{};
        columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col
                                                                                    : kUnknownWidth;
    }
    return columns;
}

}  // namespace quorvel::cli
