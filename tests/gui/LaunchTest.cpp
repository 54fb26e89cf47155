// SPDX-License-Identifier: MIT
// quorvel started as a shell starts it: what it answers without a window, and how it takes
// its arguments before it opens one.
#include "platform/File.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {
namespace {

using namespace test;

// The environment of a machine with no display at all.
ChildResult quorvelWithoutDisplay(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"/usr/bin/env",    "-u", "DISPLAY",         "-u",
                                     "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", QUORVEL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

// Starts a program that keeps running, reads its standard output until the first line has
// come (or a minute has passed), then ends it.
std::string firstLineOfAnOpenWindow(const std::vector<std::string>& argv)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return "pipe: " + std::string(std::strerror(errno));
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    const File reader(out[0], "standard output of " + argv.back());
    if (pid < 0)
        return "fork: " + std::string(std::strerror(errno));

    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready = {reader.fd(), POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t got = ::read(reader.fd(), buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return text.substr(0, text.find('\n') + 1);
}

TEST(Launch, HelpAndVersionAnswerWithoutADisplay)
{
    const std::vector<std::string> cases[] = {
        {"--help"}, {"-h"}, {"Game.nsp", "--help"}, {"--version"}, {"--version", "--unknown"},
    };
    for (const auto& args : cases) {
        const ChildResult result = quorvelWithoutDisplay(args);
        EXPECT_EQ(result.exitStatus, 0) << ::testing::PrintToString(args) << result.err;
        EXPECT_EQ(result.err, "") << ::testing::PrintToString(args);
    }
    EXPECT_EQ(quorvelWithoutDisplay({"--version"}).out, "quorvel " QUORVEL_VERSION "\n");
    const std::string help = quorvelWithoutDisplay({"--help"}).out;
    EXPECT_EQ(help.rfind("Usage: quorvel [FILE.nsp | FILE_split.nsp]\n", 0), 0u) << help;
    EXPECT_NE(help.find("--version"), std::string::npos) << help;
}

// As the command-line programs: an answer that cannot be written (a full disk) ends with
// status 1 and the reason on standard error; closed standard streams are /dev/null's.
TEST(Launch, AnAnswerThatCannotBeWrittenEndsWithStatusOne)
{
    const std::string quorvel = QUORVEL_PATH;
    const ChildResult full = runProgram(
        {"/bin/sh", "-c", "exec '" + quorvel + "' --help >/dev/full"});
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.err, "quorvel: write error: No space left on device\n");
    const ChildResult closed = runProgram(
        {"/bin/sh", "-c", "exec '" + quorvel + "' --version <&- >&- 2>&-"});
    EXPECT_EQ(closed.exitStatus, 0);
}

TEST(Launch, UsageErrorsExitTwoWithTheReasonAndOpenNoWindow)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--copy"}, "quorvel: unknown option '--copy'\n"},
        {{"-x", "Game.nsp"}, "quorvel: unknown option '-x'\n"},
        {{"A.nsp", "B.nsp"}, "quorvel: give one file at most\n"},
        {{"A.nsp", "--", "-B.nsp"}, "quorvel: give one file at most\n"},
    };
    for (const auto& [args, problem] : cases) {
        std::vector<std::string> argv = {QUORVEL_PATH, "-platform", "offscreen"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ChildResult result = runProgram(argv);
        EXPECT_EQ(result.exitStatus, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(result.out, "") << ::testing::PrintToString(args);
        EXPECT_NE(result.err.find(problem + "Try 'quorvel --help'.\n"), std::string::npos)
            << result.err;
    }
}

// Qt takes its own options out of the arguments before the file is read, and the window
// chooses the file: its path is the first line of the account. The window stays open, so
// the test ends it once that line has come.
TEST(Launch, TheFileAfterQtsOptionsIsChosenInTheWindow)
{
    TempDir dir;
    writeFile(dir / "Game.nsp", "g");
    const std::string firstLine = firstLineOfAnOpenWindow(
        {"/usr/bin/env", "-u", "QT_QPA_PLATFORM", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
         QUORVEL_PATH, "-platform", "offscreen", "--", dir / "Game.nsp"});
    EXPECT_EQ(firstLine, dir / "Game.nsp" + "\n");
}

}  // namespace
}  // namespace quorvel
