// quorvel-split: the split engine for terminals, scripts and machines without a display.
#include "AfterCancel.h"
#include "Arguments.h"
#include "ConsoleHost.h"
#include "ConsoleJob.h"
#include "HelpText.h"
#include "engine/FileServices.h"
#include "engine/Messages.h"
#include "engine/OutputLayout.h"
#include "engine/SplitACopy.h"
#include "engine/SplitInPlace.h"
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
    job.name = "resume";
    if (const std::optional<int> refused = takeFolderOperand(*host, job, given))
        return *refused;
    job.run = [path = job.folder](const std::shared_ptr<JobHost>& jobHost) {
        runResumeSplit(path, jobHost);
    };
    job.showPartProgress = false;
    job.afterCancel = [path = job.folder] {
        return adviceAfterCancel(CancelledJob::splitInPlace, joinedFilePath(path), path);
    };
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
        std::fprintf(stderr, "%squorvel-split%s\n", messages::kTryHelpPrefix,
                     messages::kTryHelpSuffix);
        return 2;
    case Request::run: break;
    }
    RunLoopQueue queue;
    auto host = std::make_shared<ConsoleHost>(queue, kSplitProgram.name, arguments.output);
    if (arguments.mode == JobMode::resume)
        return resume(host, arguments.path);

    const bool inPlace = arguments.mode == JobMode::inPlace;
    ConsoleJob job;
    job.name = inPlace ? "split-in-place" : "split-copy";
    job.file = arguments.path;
    const CheckedPath checked = checkInputPath(arguments.path);
    if (checked.path.empty()) {
        if (checked.exitStatus == 2) {
            host->printProblem(checked.problem);
            return 2;
        }
        return refuseConsoleJob(*host, job, checked.problem);
    }
    CopyDestination destination;
    if (!arguments.destination.empty())
        destination.folder = resolvedDestination(arguments.destination);
    destination.verify = arguments.verify;
    job.file = checked.path;
    job.folder = destination.folder.empty() ? outputFolderPath(checked.path)
                                            : outputFolderPathIn(destination.folder, checked.path);

    // What a drop does in the window: the whole-file total is the file's size.
    host->nspProgressValue().setTotalUnitCount(
        static_cast<int64_t>(sizeOfFile(*host, checked.path)));
    host->printLine(checked.path);

    job.run = [path = checked.path, inPlace, destination](const std::shared_ptr<JobHost>& jobHost) {
        if (inPlace)
            runSplitInPlace(path, jobHost);
        else
            runSplitACopyTo(path, jobHost, destination);
    };
    job.showPartProgress = !inPlace;
    job.afterCancel = [path = checked.path, inPlace] {
        return adviceAfterCancel(inPlace ? CancelledJob::splitInPlace : CancelledJob::splitACopy,
                                 path, outputFolderPath(path));
    };
    return runConsoleJob(host, job);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: a file must never take the place of standard output.
    if (!openClosedStandardDescriptors())
        return 1;
    return console::finishStandardOutput(splitMain(argc, argv), kSplitProgram.name);
}
