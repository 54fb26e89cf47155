#include "Console.h"

#include "Syscall.h"

#include <mutex>
#include <string>
#include <unistd.h>

namespace quorvel::console {
namespace {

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

}  // namespace

void printLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    std::lock_guard lock(consoleMutex());
    const std::string& transient = transientLine();
    if (!transient.empty())
        writeOut(STDERR_FILENO, "\r\033[K");
    writeOut(STDOUT_FILENO, line);
    if (!transient.empty())
        writeOut(STDERR_FILENO, transient);
}

void setTransientLine(std::string_view text)
{
    std::lock_guard lock(consoleMutex());
    transientLine().assign(text);
    std::string frame = "\r\033[K";
    frame.append(text);
    writeOut(STDERR_FILENO, frame);
}

}  // namespace quorvel::console
