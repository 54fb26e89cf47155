// quorvel-split: the split engine for terminals, scripts and machines without a display.
#include "AddedJob.h"
#include "AfterCancel.h"
#include "Arguments.h"
#include "ConsoleHost.h"
#include "ConsoleJob.h"
#include "HelpText.h"
#include "SplitFiles.h"
#include "engine/OutputLayout.h"
#include "platform/Console.h"
#include "platform/StandardDescriptors.h"

#include <csignal>
#include <cstdio>

using namespace quorvel;
using namespace quorvel::cli;

namespace {

int resume(const std::shared_ptr<ConsoleHost>& host, const std::string& given)
{
    ConsoleJob job;
    job.name = eventName(JobKind::resumeSplit);
    if (const std::optional<int> refused = takeFolderOperand(*host, job, given))
        return *refused;
    job.request = {JobKind::resumeSplit, job.folder, {}, false, {}};
    job.showPartProgress = false;
    job.asked = {"--in-place", {}};
    return runConsoleJob(host, job);
}

int splitMain(int argc, char** argv)
{
    // A file-size limit must come back as EFBIG and be reported, not kill the process; a
    // reader of the account that went away costs the account, never the parts.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    const Arguments arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc),
                                               kSplitProgram);
    switch (arguments.request) {
    case Request::help: std::fputs(usageText().c_str(), stdout); return 0;
    case Request::version: std::fputs(versionText(kSplitProgram.name).c_str(), stdout); return 0;
    case Request::usageError:
        if (!arguments.problem.empty())
            std::fprintf(stderr, "quorvel-split: %s\n", arguments.problem.c_str());
        std::fputs(tryHelpLine(kSplitProgram.name).c_str(), stderr);
        return 2;
    case Request::run: break;
    }
    RunLoopQueue queue;
    if (arguments.mode == JobMode::resume || arguments.mode == JobMode::added) {
        auto host = std::make_shared<ConsoleHost>(queue, kSplitProgram.name, arguments.output);
        return arguments.mode == JobMode::added ? runAddedJob(host, arguments)
                                                : resume(host, arguments.paths.front());
    }
    SplitRequest request;
    request.inPlace = arguments.mode == JobMode::inPlace;
    if (!arguments.destination.empty())
        request.destination = resolvedDestination(arguments.destination);
    request.verify = arguments.verify;
    request.output = arguments.output;
    request.files = arguments.paths;
    return splitFiles(queue, request);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: a file must never take the place of standard output.
    if (!openClosedStandardDescriptors())
        return 1;
    return console::finishStandardOutput(splitMain(argc, argv), kSplitProgram.name);
}
