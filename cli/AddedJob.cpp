/*
 * Turns the parsed file and folder of an added job into one request for runConsoleJob, settling
 * the file before the folder and returning at the first refusal.
 */
#include "AddedJob.h"

#include "ConsoleJob.h"

namespace quorvel::cli {

int runAddedJob(const std::shared_ptr<ConsoleHost>& host, const Arguments& arguments)
{
    const JobOption& option = *arguments.addedJob;
    ConsoleJob job;
    job.name = eventName(option.kind);
    const CheckedPath file = checkInputPath(arguments.jobArgument);
    if (file.exitStatus == 2) {
        host->printProblem(file.problem);
        return 2;
    }
    // Status 2 has returned above, so an empty path here is a file that could not be resolved.
    if (file.path.empty())
        return refuseConsoleJob(*host, job, file.problem);
    if (const std::optional<int> refused = takeFolderOperand(*host, job, arguments.paths.front()))
        return *refused;
    job.file = file.path;
    job.request = {option.kind, job.folder, {}, arguments.verify, file.path};
    return runConsoleJob(host, job);
}

}  // namespace quorvel::cli
