/*
 * Wraps a program's work in the steps shared by both command-line tools. The signals are set
 * before the words are parsed, and `run` is called only when no help, version or usage answer was
 * due. Whichever branch is taken, its status passes through the finishing of standard output.
 */
#include "ProgramMain.h"

#include "HelpText.h"
#include "platform/Console.h"
#include "platform/StandardDescriptors.h"

#include <csignal>
#include <cstdio>

namespace quorvel::cli {
namespace {

int parsedMain(int argc, char** argv, const Program& program,
               int (*run)(const Arguments& arguments))
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    // Skips the program's name, so `argc` must be at least 1.
    const Arguments arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc),
                                               program);
    switch (arguments.request) {
    case Request::help:
        std::fputs((program.splits ? usageText() : joinUsageText()).c_str(), stdout);
        return 0;
    case Request::version: std::fputs(versionText(program.name).c_str(), stdout); return 0;
    case Request::usageError:
        // Without a stated problem only the hint about help is printed; the status is 2 either
        // way.
        if (!arguments.problem.empty())
            std::fprintf(stderr, "%s: %s\n", program.name, arguments.problem.c_str());
        std::fputs(tryHelpLine(program.name).c_str(), stderr);
        return 2;
    case Request::run: break;
    }
    return run(arguments);
}

}  // namespace

int programMain(int argc, char** argv, const Program& program,
                int (*run)(const Arguments& arguments))
{
    if (!openClosedStandardDescriptors())
        return 1;
    // The inner call is an argument, so all its output is written before standard output is
    // finished.
    return console::finishStandardOutput(parsedMain(argc, argv, program, run), program.name);
}

}  // namespace quorvel::cli
