// quorvel-split: the split engine for terminals, scripts and machines without a display.
#include "AddedJob.h"
#include "ConsoleHost.h"
#include "ConsoleJob.h"
#include "JobOptions.h"
#include "ProgramMain.h"
#include "SplitFiles.h"

using namespace quorvel;
using namespace quorvel::cli;

namespace {

// Continues a split in the folder given. Like a join, it returns early with the exit status if the
// folder is refused, and builds the request from `job.folder` only afterwards.
int resume(const std::shared_ptr<ConsoleHost>& host, const std::string& given)
{
    ConsoleJob job;
    job.name = eventName(JobKind::resumeSplit);
    if (const std::optional<int> refused = takeFolderOperand(*host, job, given))
        return *refused;
    // The destination is empty and verifying is off whatever the command line said, because this
    // function receives only the path.
    job.request = {JobKind::resumeSplit, job.folder, {}, false, {}};
    job.showPartProgress = false;
    job.asked = {"--in-place", {}};
    return runConsoleJob(host, job);
}

int split(const Arguments& arguments)
{
    RunLoopQueue queue;
    // These two modes run a single job on one host made here. Plain splits go on to `splitFiles`,
    // which makes a host for each file itself.
    if (arguments.mode == JobMode::resume || arguments.mode == JobMode::added) {
        auto host = std::make_shared<ConsoleHost>(queue, kSplitProgram.name, arguments.output);
        return arguments.mode == JobMode::added ? runAddedJob(host, arguments)
                                                : resume(host, arguments.paths.front());
    }
    SplitRequest request;
    // Resume and added have already returned, so whatever is not in place is a copy.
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
    return programMain(argc, argv, kSplitProgram, &split);
}
