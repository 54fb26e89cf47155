/*
 * Runs programs for tests with fork and execv, and watches them through /proc. One path captures a
 * program's two outputs through pipes, reads both until they end, then reaps the program and
 * returns its status with the text. The other starts a program on /dev/null and hands back its
 * process id at once, leaving it unreaped. The two waits poll /proc every millisecond, one for a
 * stopped state and the other for a rising count of sleeps.
 */
#include "ChildProcess.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvel::test {
namespace {

// The pointers borrow from the strings in `argv`, so `argv` must outlive the result; the closing
// null marks the end for execv.
std::vector<char*> argumentVector(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

ChildResult runProgram(const std::vector<std::string>& argv, const std::string& workingDirectory,
                       StandardOutput output, const std::function<void(pid_t)>& whileRunning)
{
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipes' own descriptors out of the new program, while the copies dup2
    // makes on 1 and 2 lack the flag and stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    int open = 2;
    if (output == StandardOutput::readerGone) {
        ::close(outPipe[0]);
        // poll skips a negative descriptor, so only the error pipe is waited for and `open` starts
        // at 1.
        outPipe[0] = -1;
        --open;
    }
    // Built before the fork, so that the child allocates nothing between fork and execv.
    auto args = argumentVector(argv);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        // The change of folder comes first, so a relative program path is looked up from
        // `workingDirectory`. A failure here shows as exit status 126, a failed execv as 127.
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    std::thread caller;
    if (whileRunning)
        caller = std::thread([&] { whileRunning(pid); });
    ChildResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Both pipes are drained together, since a program blocked on one full pipe would never end
    // the other. The end is seen only because the parent closed its own write ends above.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Until waitpid runs, the process id cannot pass to another process, so a late signal from the
    // callback cannot hit a stranger.
    if (caller.joinable())
        caller.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool waitUntilStopped(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        const std::string stat{std::istreambuf_iterator<char>(file), {}};
        // The state follows the command, which is in parentheses and may hold anything.
        const size_t end = stat.rfind(')');
        // For "42 (a) b) T 1" the last parenthesis is the one after b, and the state T stands two
        // characters on. A process already gone gives empty text and ends here.
        if (end == std::string::npos || end + 2 >= stat.size())
            return false;
        const char state = stat[end + 2];
        if (state == 'T')
            return true;
        if (state == 'Z' || state == 'X')
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

namespace {

// The times the thread has gone to sleep of its own, or nothing once it has ended.
std::optional<long> voluntarySleeps(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/status");
    const std::string key = "voluntary_ctxt_switches:";
    std::string line;
    bool alive = false;
    // The State line comes before the counts, so `alive` is settled by the time the key is met.
    // Matching at the line's start keeps "nonvoluntary_ctxt_switches:" out.
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0)
            alive = line.find('Z') == std::string::npos && line.find('X') == std::string::npos;
        if (alive && line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return std::nullopt;
}

}  // namespace

bool waitUntilMainThreadSlept(pid_t pid, int times)
{
    const std::optional<long> from = voluntarySleeps(pid);
    if (!from)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<long> now = voluntarySleeps(pid);
        if (!now)
            return false;
        // Counted from the first reading: with 10 sleeps then and `times` 2, this holds from 12
        // on.
        if (*now >= *from + times)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

pid_t startProgram(const std::vector<std::string>& argv)
{
    auto args = argumentVector(argv);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\n\nb\n" gives "a", "" and "b"; text after the last newline is not returned.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace quorvel::test
