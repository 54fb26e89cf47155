// quorvel-split: the split engine for terminals, scripts and machines without a display.
#include "AfterCancel.h"
#include "Arguments.h"
#include "ConsoleHost.h"
#include "ConsoleJob.h"
#include "engine/FileServices.h"
#include "engine/OutputLayout.h"
#include "engine/SplitACopy.h"
#include "engine/SplitInPlace.h"

#include <csignal>
#include <cstdio>

using namespace quorvel;
using namespace quorvel::cli;

namespace {

void printProblem(const std::string& problem)
{
    std::fprintf(stderr, "quorvel-split: %s\n", problem.c_str());
}

int resume(const std::string& given)
{
    const CheckedPath checked = checkFolderPath(given);
    if (checked.path.empty()) {
        printProblem(checked.problem);
        return 2;
    }
    RunLoopQueue queue;
    auto host = std::make_shared<ConsoleHost>(queue);
    host->printLine(checked.path);
    ConsoleJob job;
    job.run = [path = checked.path](const std::shared_ptr<JobHost>& jobHost) {
        runResumeSplit(path, jobHost);
    };
    job.showPartProgress = false;
    job.afterCancel = [path = checked.path] {
        return adviceAfterCancel(CancelledJob::splitInPlace, joinedFilePath(path), path);
    };
    return runConsoleJob(host, job);
}

}  // namespace

int main(int argc, char** argv)
{
    // A file-size limit must come back as EFBIG and be reported, not kill the process; a
    // reader of the account that went away costs the account, never the parts.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    const Arguments arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc),
                                               "file", true);
    switch (arguments.request) {
    case Request::help: std::fputs(usageText().c_str(), stdout); return 0;
    case Request::version: std::printf("quorvel-split %s\n", QUORVEL_VERSION); return 0;
    case Request::usageError:
        printProblem(arguments.problem);
        std::fputs("Try 'quorvel-split --help'.\n", stderr);
        return 2;
    case Request::run: break;
    }
    if (arguments.mode == JobMode::resume)
        return resume(arguments.path);
    const CheckedPath checked = checkInputPath(arguments.path);
    if (checked.path.empty()) {
        printProblem(checked.problem);
        return 2;
    }

    RunLoopQueue queue;
    auto host = std::make_shared<ConsoleHost>(queue);
    // What a drop does in the window: the whole-file total is the file's size.
    host->nspProgressValue().setTotalUnitCount(
        static_cast<int64_t>(sizeOfFile(*host, checked.path)));
    host->printLine(checked.path);

    const bool inPlace = arguments.mode == JobMode::inPlace;
    CopyDestination destination;
    if (!arguments.destination.empty())
        destination.folder = resolvedDestination(arguments.destination);
    destination.verify = arguments.verify;
    ConsoleJob job;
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
