// quorvel-split: the split engine for terminals, scripts and machines without a display.
#include "Arguments.h"
#include "ConsoleHost.h"
#include "ProgressLine.h"
#include "engine/FileServices.h"
#include "engine/SplitACopy.h"
#include "engine/SplitInPlace.h"
#include "engine/UserMessages.h"
#include "platform/BackgroundQueue.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::cli;

namespace {

constexpr auto kProgressRedrawInterval = std::chrono::milliseconds(250);

void printProblem(const std::string& problem)
{
    std::fprintf(stderr, "quorvel-split: %s\n", problem.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // A file-size limit must come back as EFBIG and be reported, not kill the process; a
    // reader of the account that went away costs the account, never the parts.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    const Arguments arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (arguments.request) {
    case Request::help: std::fputs(usageText().c_str(), stdout); return 0;
    case Request::version: std::printf("quorvel-split %s\n", QUORVEL_VERSION); return 0;
    case Request::usageError:
        printProblem(arguments.problem);
        std::fputs("Try 'quorvel-split --help'.\n", stderr);
        return 2;
    case Request::split: break;
    }
    const CheckedPath checked = checkInputPath(arguments.path);
    if (checked.path.empty()) {
        printProblem(checked.problem);
        return 2;
    }

    RunLoopQueue queue;
    auto host = std::make_shared<ConsoleHost>(queue);
    // What a drop does in the window: the whole-file total is the file's size.
    host->nspProgressValue().setTotalUnitCount(static_cast<int64_t>(sizeOfFile(*host, checked.path)));
    host->printLine(checked.path);

    std::atomic<bool> jobReturned = false;
    const SplitMode mode = arguments.mode;
    CopyDestination destination;
    if (!arguments.destination.empty())
        destination.folder = resolvedDestination(arguments.destination);
    destination.verify = arguments.verify;
    auto started = BackgroundQueue::shared().submit([host, path = checked.path, mode, destination,
                                                     &jobReturned] {
        if (mode == SplitMode::inPlace)
            runSplitInPlace(path, host);
        else
            runSplitACopyTo(path, host, destination);
        // Posted last, so every status operation of the job has run when it does.
        host->mainQueue().post([&jobReturned] { jobReturned = true; });
    });
    if (!started) {
        host->showError(messages::jobNotStarted(started.error()));
        return 1;
    }

    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    ProgressLine progressLine(host->nspProgressValue(), host->partProgressValue(),
                              mode == SplitMode::copy);
    while (!jobReturned) {
        host->runLoop().runPendingFor(kProgressRedrawInterval);
        if (showProgress && !jobReturned)
            progressLine.redraw();
    }
    if (showProgress)
        progressLine.clear();
    BackgroundQueue::shared().waitUntilIdle();
    return host->splitCompleted() ? 0 : 1;
}
