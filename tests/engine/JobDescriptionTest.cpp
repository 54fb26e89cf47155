// The front ends offer and tell of a job only through its description, so every kind must
// have one of its own and whole.
#include "engine/JobDescription.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace quorvel {
namespace {

TEST(JobDescriptions, EveryKindIsDescribedOnceAndWhole)
{
    const JobKind kinds[] = {JobKind::splitACopy, JobKind::splitInPlace, JobKind::resumeSplit,
                             JobKind::joinACopy,  JobKind::joinInPlace,  JobKind::compare};
    std::set<std::string> eventNames;
    for (const JobKind kind : kinds) {
        const JobDescription& job = describe(kind);
        SCOPED_TRACE(job.eventName);
        EXPECT_EQ(job.kind, kind);
        EXPECT_TRUE(eventNames.insert(job.eventName).second) << "an event name told twice";
        EXPECT_TRUE(job.noun && *job.noun);
        EXPECT_TRUE(job.completedMessage && *job.completedMessage);
        EXPECT_TRUE(job.run);
        // A job of a folder says on the status line what runs; a split tells it itself.
        EXPECT_EQ(job.running != nullptr, job.takesFolder);
        // An option of its own comes with everything the help and the parser need.
        if (job.option.program) {
            EXPECT_TRUE(job.option.name && job.option.argument && job.option.help);
            EXPECT_TRUE(job.takesFolder);
        }
        if (job.menu.title) {
            EXPECT_TRUE(job.menu.toolTip && job.takesFolder);
        }
    }
    // Each program is offered its own options only.
    const JobDescription* compare = &describe(JobKind::compare);
    EXPECT_EQ(jobsWithOption("quorvel-join"), std::vector<const JobDescription*>{compare});
    EXPECT_TRUE(jobsWithOption("quorvel-split").empty());
    EXPECT_EQ(jobsInMenu(), std::vector<const JobDescription*>{compare});
}

}  // namespace
}  // namespace quorvel
