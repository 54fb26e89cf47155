#include "Console.h"

#include "Error.h"
#include "Syscall.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

namespace quorvel::console {
namespace {

// Back to the line's start, and the line erased.
constexpr std::string_view kClearLine = "\r\033[K";

std::mutex& consoleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& transientLine()
{
    static std::string line;
    return line;
}

// The errno of the first write to standard output that failed, told when the program ends.
std::atomic<int>& standardOutputError()
{
    static std::atomic<int> code = 0;
    return code;
}

// A reader that went away takes only the account with it.
bool isFailure(int code)
{
    return code != 0 && code != EPIPE;
}

// A failed write must not stop a split: standard output's is remembered for the end, and
// standard error has nowhere to tell its own.
void writeOut(int fd, std::string_view text)
{
    if (writeAll(fd, text.data(), text.size()) == 0 || fd != STDOUT_FILENO)
        return;
    int expected = 0;
    if (isFailure(errno))
        standardOutputError().compare_exchange_strong(expected, errno);
}

// Writes the line under the one lock, once the transient line is cleared.
void writeLineClearingTransient(int fd, std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    std::lock_guard lock(consoleMutex());
    std::string& transient = transientLine();
    if (!transient.empty()) {
        writeOut(STDERR_FILENO, kClearLine);
        transient.clear();
    }
    writeOut(fd, line);
}

}  // namespace

void printLine(std::string_view text)
{
    writeLineClearingTransient(STDOUT_FILENO, text);
}

void printErrorLine(std::string_view text)
{
    writeLineClearingTransient(STDERR_FILENO, text);
}

int finishStandardOutput(int status, std::string_view program)
{
    int code = standardOutputError().load();
    bool failed = isFailure(code);
    if (std::fflush(stdout) != 0) {
        if (isFailure(errno) && !failed)
            code = errno;
        failed = failed || isFailure(errno);
    } else if (std::ferror(stdout)) {
        // An earlier write of stdio failed, and why is no longer known.
        failed = true;
    }
    if (!failed)
        return status;
    std::string line = std::string(program) + ": write error";
    if (code != 0)
        line += ": " + systemReason(code);
    printErrorLine(line);
    return status == 0 ? 1 : status;
}

void setTransientLine(std::string_view text)
{
    std::lock_guard lock(consoleMutex());
    std::string& transient = transientLine();
    if (text.empty() && transient.empty())
        return;
    transient.assign(text);
    std::string frame(kClearLine);
    frame.append(text);
    writeOut(STDERR_FILENO, frame);
}

}  // namespace quorvel::console
