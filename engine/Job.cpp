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

}  // namespace quorvel
