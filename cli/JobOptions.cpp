/*
 * Ties each kind of job to its command-line option and its JSON event name. optionOf holds the
 * option entries, and jobsWithOption filters them by program in the order jobKinds() gives, which
 * is the order the help lists them in.
 */
#include "JobOptions.h"

#include "engine/JobDescription.h"

namespace quorvel::cli {

const JobOption* optionOf(JobKind kind)
{
    // Static storage keeps the returned pointer valid for the whole run, so callers may hold it
    // without owning it.
    static constexpr JobOption compare{
        .kind = JobKind::compare,
        .program = "quorvel-join",
        .name = "compare",
        .argument = "FILE.nsp",
        .help = "join nothing: read the parts and FILE.nsp side by side from\n"
                "the medium and say whether they hold the same bytes, or the\n"
                "first part and offset that differ; writes nothing",
        .withoutVerify = "reads back already",
    };
    // No default: the compiler names a kind left out.
    switch (kind) {
    case JobKind::splitACopy:
    case JobKind::splitInPlace:
    case JobKind::resumeSplit:
    case JobKind::joinACopy:
    case JobKind::joinInPlace: return nullptr;
    case JobKind::compare: return &compare;
    }
    // Reached only by a value that is none of the enumerators above.
    return nullptr;
}

std::vector<const JobOption*> jobsWithOption(const std::string& program)
{
    std::vector<const JobOption*> jobs;
    for (const JobKind kind : jobKinds()) {
        // `program` is a std::string, so this compares characters and not pointers.
        if (const JobOption* option = optionOf(kind); option && program == option->program)
            jobs.push_back(option);
    }
    return jobs;
}

const char* eventName(JobKind kind)
{
    switch (kind) {
    case JobKind::splitACopy: return "split-copy";
    case JobKind::splitInPlace: return "split-in-place";
    case JobKind::resumeSplit: return "resume";
    case JobKind::joinACopy: return "join-copy";
    case JobKind::joinInPlace: return "join-in-place";
    case JobKind::compare: return "compare";
    }
    return "none";
}

}  // namespace quorvel::cli
