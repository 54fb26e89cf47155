/*
 * Derives the output paths of a split or a join from its request, and tells refusals from the
 * other ways a job ends.
 */
#include "Job.h"

#include "OutputLayout.h"

namespace quorvel {

std::string splitFolderOf(const JobRequest& request)
{
    if (request.destination.empty())
        return outputFolderPath(request.path);
    return outputFolderPathIn(request.destination,
                              request.nameGiven.empty() ? request.path : request.nameGiven);
}

bool isRefusal(JobEnd end)
{
    // Without a default case, compilers can warn when a new JobEnd is not sorted here.
    switch (end) {
    case JobEnd::refused:
    case JobEnd::lowSpace:
    case JobEnd::stoppedJobInTheWay: return true;
    case JobEnd::completed:
    case JobEnd::cancelled:
    case JobEnd::fileSystem:
    case JobEnd::destination:
    case JobEnd::barrierFailed:
    case JobEnd::partsDiffer: return false;
    }
    return false;
}

std::string joinedFileOf(const JobRequest& request)
{
    std::string beside = joinedFilePath(request.path);
    if (request.destination.empty() || beside.empty())
        return beside;
    // Destinations "/a" and "/a/" both give "/a/x.nsp" for a file named x.nsp, and "/" gives
    // "/x.nsp".
    const bool endsInSlash = request.destination.ends_with('/');
    return request.destination + (endsInSlash ? "" : "/") + itemName(beside);
}

}  // namespace quorvel
