/*
 * Finds a job's description from its kind, so that the runner can run a job and tell its end
 * without naming it. A value outside the enumeration still gets a description, whose body fails at
 * once with EINVAL, so it ends along the runner's ordinary failure path.
 */
#include "JobDescription.h"

#include "UserMessages.h"

#include <cerrno>

namespace quorvel {

// Each job's own file describes it.
const JobDescription& splitACopyDescription();
const JobDescription& splitInPlaceDescription();
const JobDescription& resumeSplitDescription();
const JobDescription& joinACopyDescription();
const JobDescription& joinInPlaceDescription();
const JobDescription& compareDescription();

namespace {

// What a value outside the kinds runs: nothing, refused.
const JobDescription& notAJob()
{
    // With takesFolder left false, the runner's outcome reports the request's path as a file.
    static const JobDescription job{
        .completedMessage = "",
        .run = [](const JobRequest& request, const std::shared_ptr<JobHost>&) -> JobStatus {
            return messages::jobNotStarted(Error::fromErrno("run", request.path, EINVAL));
        },
    };
    return job;
}

}  // namespace

const JobDescription& describe(JobKind kind)
{
    // No default: the compiler names a kind left without a description.
    switch (kind) {
    case JobKind::splitACopy: return splitACopyDescription();
    case JobKind::splitInPlace: return splitInPlaceDescription();
    case JobKind::resumeSplit: return resumeSplitDescription();
    case JobKind::joinACopy: return joinACopyDescription();
    case JobKind::joinInPlace: return joinInPlaceDescription();
    case JobKind::compare: return compareDescription();
    }
    return notAJob();
}

const std::vector<JobKind>& jobKinds()
{
    // The compiler does not check this list as it does the switch above: a new kind has to be
    // added here by hand.
    static const std::vector<JobKind> kinds = {
        JobKind::splitACopy, JobKind::splitInPlace, JobKind::resumeSplit,
        JobKind::joinACopy,  JobKind::joinInPlace,  JobKind::compare,
    };
    return kinds;
}

}  // namespace quorvel
