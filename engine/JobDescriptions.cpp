#include "JobDescription.h"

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
    static const std::vector<const JobDescription*> jobs = {
        &splitACopyDescription(), &splitInPlaceDescription(), &resumeSplitDescription(),
        &joinACopyDescription(),  &joinInPlaceDescription(),  &compareDescription(),
    };
    return jobs;
}

}  // namespace

const JobDescription& describe(JobKind kind)
{
    for (const JobDescription* job : catalogue()) {
        if (job->kind == kind)
            return *job;
    }
    // Every kind is described: the catalogue test holds it to that.
    return *catalogue().front();
}

std::vector<const JobDescription*> jobsWithOption(const std::string& program)
{
    std::vector<const JobDescription*> jobs;
    for (const JobDescription* job : catalogue()) {
        if (job->option.program && program == job->option.program)
            jobs.push_back(job);
    }
    return jobs;
}

std::vector<const JobDescription*> jobsInMenu()
{
    std::vector<const JobDescription*> jobs;
    for (const JobDescription* job : catalogue()) {
        if (job->menu.title)
            jobs.push_back(job);
    }
    return jobs;
}

}  // namespace quorvel
