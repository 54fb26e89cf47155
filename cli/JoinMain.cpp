// quorvel-join: puts a split folder back together from a terminal or a script.
#include "AddedJob.h"
#include "AfterCancel.h"
#include "Arguments.h"
#include "ConsoleHost.h"
#include "ConsoleJob.h"
#include "HelpText.h"
#include "engine/OutputLayout.h"
#include "platform/Console.h"
#include "platform/StandardDescriptors.h"

#include <csignal>
#include <cstdio>

using namespace quorvel;
using namespace quorvel::cli;

namespace {

int joinMain(int argc, char** argv)
{
    // As for quorvel-split: a file-size limit is an error to report, a reader that went
    // away costs only the account.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    const Arguments arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc),
                                               kJoinProgram);
    switch (arguments.request) {
    case Request::help: std::fputs(joinUsageText().c_str(), stdout); return 0;
    case Request::version: std::fputs(versionText(kJoinProgram.name).c_str(), stdout); return 0;
    case Request::usageError:
        if (!arguments.problem.empty())
            std::fprintf(stderr, "quorvel-join: %s\n", arguments.problem.c_str());
        std::fputs(tryHelpLine(kJoinProgram.name).c_str(), stderr);
        return 2;
    case Request::run: break;
    }
    RunLoopQueue queue;
    auto host = std::make_shared<ConsoleHost>(queue, kJoinProgram.name, arguments.output);
    if (arguments.mode == JobMode::added)
        return runAddedJob(host, arguments);
    const bool inPlace = arguments.mode == JobMode::inPlace;
    const JobKind kind = inPlace ? JobKind::joinInPlace : JobKind::joinACopy;
    ConsoleJob job;
    job.name = eventName(kind);
    if (const std::optional<int> refused = takeFolderOperand(*host, job, arguments.paths.front()))
        return *refused;

    job.request = {kind, job.folder, {}, arguments.verify, {}};
    // The advice repeats the join as it was asked for.
    job.asked = {
        std::string(inPlace ? "--in-place" : "--copy") + (arguments.verify ? " --verify" : ""), {}};
    return runConsoleJob(host, job);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: a file must never take the place of standard output.
    if (!openClosedStandardDescriptors())
        return 1;
    return console::finishStandardOutput(joinMain(argc, argv), kJoinProgram.name);
}
