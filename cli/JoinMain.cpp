// quorvel-join: puts a split folder back together from a terminal or a script.
#include "AfterCancel.h"
#include "Arguments.h"
#include "ConsoleHost.h"
#include "ConsoleJob.h"
#include "engine/JoinACopy.h"
#include "engine/JoinInPlace.h"
#include "engine/OutputLayout.h"

#include <csignal>
#include <cstdio>

using namespace quorvel;
using namespace quorvel::cli;

namespace {

void printProblem(const std::string& problem)
{
    std::fprintf(stderr, "quorvel-join: %s\n", problem.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    // As for quorvel-split: a file-size limit is an error to report, a reader that went
    // away costs only the account.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    const Arguments arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc),
                                               "folder");
    switch (arguments.request) {
    case Request::help: std::fputs(joinUsageText().c_str(), stdout); return 0;
    case Request::version: std::printf("quorvel-join %s\n", QUORVEL_VERSION); return 0;
    case Request::usageError:
        printProblem(arguments.problem);
        std::fputs("Try 'quorvel-join --help'.\n", stderr);
        return 2;
    case Request::run: break;
    }
    const CheckedPath checked = checkFolderPath(arguments.path);
    if (checked.path.empty()) {
        printProblem(checked.problem);
        return 2;
    }

    RunLoopQueue queue;
    auto host = std::make_shared<ConsoleHost>(queue);
    host->printLine(checked.path);

    const bool inPlace = arguments.mode == JobMode::inPlace;
    ConsoleJob job;
    job.run = [path = checked.path, inPlace](const std::shared_ptr<JobHost>& jobHost) {
        if (inPlace)
            runJoinInPlace(path, jobHost);
        else
            runJoinACopy(path, jobHost);
    };
    job.afterCancel = [path = checked.path, inPlace] {
        return adviceAfterCancel(inPlace ? CancelledJob::joinInPlace : CancelledJob::joinACopy,
                                 joinedFilePath(path), path);
    };
    return runConsoleJob(host, job);
}
