#include "Console.h"

#include "Syscall.h"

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

// Console output has nowhere to report its own failure; a closed pipe must not stop a split.
void writeOut(int fd, std::string_view text)
{
    (void)writeAll(fd, text.data(), text.size());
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
