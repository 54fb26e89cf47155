// quorvel-join: puts a split folder back together from a terminal or a script.
#include "AddedJob.h"
#include "ConsoleHost.h"
#include "ConsoleJob.h"
#include "JobOptions.h"
#include "ProgramMain.h"
#include "platform/QuotedName.h"

using namespace quorvel;
using namespace quorvel::cli;

namespace {

// Added mode is handed off before any folder operand is read. For the other modes `paths` must
// hold at least one entry, since its front is taken unchecked.
int join(const Arguments& arguments)
{
    RunLoopQueue queue;
    auto host = std::make_shared<ConsoleHost>(queue, kJoinProgram.name, arguments.output);
    if (arguments.mode == JobMode::added)
        return runAddedJob(host, arguments);
    const bool inPlace = arguments.mode == JobMode::inPlace;
    const JobKind kind = inPlace ? JobKind::joinInPlace : JobKind::joinACopy;
    ConsoleJob job;
    job.name = eventName(kind);
    // A returned value is the exit status of a refusal and ends the run here. Nothing else in this
    // function sets `job.folder`, so the request can be built only after this call.
    if (const std::optional<int> refused = takeFolderOperand(*host, job, arguments.paths.front()))
        return *refused;

    // An empty destination stays empty and is not resolved, which also keeps --to out of the
    // advice: a verified copy without one yields "--copy --verify".
    const std::string destination = arguments.destination.empty()
                                        ? std::string()
                                        : resolvedDestination(arguments.destination);
    job.request = {kind, job.folder, destination, arguments.verify, {}};
    job.file = joinedFileOf(job.request);
    // The advice repeats the join as it was asked for.
    job.asked = {std::string(inPlace ? "--in-place" : "--copy") +
                     (destination.empty() ? "" : " --to " + quotedName(destination)) +
                     (arguments.verify ? " --verify" : ""),
                 {}};
    return runConsoleJob(host, job);
}

}  // namespace

int main(int argc, char** argv)
{
    return programMain(argc, argv, kJoinProgram, &join);
}
