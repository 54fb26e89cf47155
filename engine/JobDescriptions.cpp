/*
 * Finds job descriptions for the front ends: by kind, by the program that has an option for them,
 * or by their having a menu entry. The lookup by kind is a switch, while the two lists filter one
 * shared catalogue and keep its order. The lists hold pointers to the descriptions, not copies.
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

// Every job, in the order the front ends offer those they add.
const std::vector<const JobDescription*>& catalogue()
{
    // Built on the first call and kept until the program ends. The compiler does not notice a job
    // left out here: describe() would still find it, but neither list would offer it.
    static const std::vector<const JobDescription*> jobs = {
        &splitACopyDescription(), &splitInPlaceDescription(), &resumeSplitDescription(),
        &joinACopyDescription(),  &joinInPlaceDescription(),  &compareDescription(),
    };
    return jobs;
}

// What a value outside the kinds runs: nothing, refused.
const JobDescription& notAJob()
{
    // It has a body and texts like a real job, so runJob can call `run` without testing for null;
    // the call fails with EINVAL and never uses the host.
    static const JobDescription job{
        .eventName = "none",
        .noun = "job",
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

std::vector<const JobDescription*> jobsWithOption(const std::string& program)
{
    std::vector<const JobDescription*> jobs;
    for (const JobDescription* job : catalogue()) {
        // The null test must come first, as comparing a std::string with a null pointer is
        // undefined. The comparison is of the text, not of addresses.
        if (job->option.program && program == job->option.program)
            jobs.push_back(job);
    }
    return jobs;
}

std::vector<const JobDescription*> jobsInMenu()
{
    std::vector<const JobDescription*> jobs;
    for (const JobDescription* job : catalogue()) {
        // The title alone decides; an entry with only a tool tip is not offered.
        if (job->menu.title)
            jobs.push_back(job);
    }
    return jobs;
}

}  // namespace quorvel
