// SPDX-License-Identifier: MIT
// quorvel started as a shell starts it: what it answers without a window, and how it takes
// its arguments before it opens one.
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace test;

// The environment of a machine with no display at all.
ChildResult quorvelWithoutDisplay(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                     "-u", "QT_QPA_PLATFORM", QUORVEL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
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
    EXPECT_EQ(help.rfind("Usage: quorvel [FILE.nsp]\n", 0), 0u) << help;
    EXPECT_NE(help.find("--version"), std::string::npos) << help;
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
        EXPECT_NE(result.err.find(problem + "Try 'quorvel --help'.\n"), std::string::npos) << result.err;
    }
}

// Qt takes its own options out of the arguments before the file is read, and the window
// chooses the file: its path is the first line of the account. The window stays open
// until the time limit ends it.
TEST(Launch, TheFileAfterQtsOptionsIsChosenInTheWindow)
{
    TempDir dir;
    writeFile(dir / "Game.nsp", "g");
    const ChildResult result = runProgram({"/usr/bin/env", "-u", "QT_QPA_PLATFORM", "/usr/bin/timeout", "4",
                                           QUORVEL_PATH, "-platform", "offscreen", "--", dir / "Game.nsp"});
    EXPECT_EQ(result.exitStatus, 124) << result.err;
    EXPECT_EQ(result.out, dir / "Game.nsp" + "\n");
}

}  // namespace
}  // namespace quorvel
