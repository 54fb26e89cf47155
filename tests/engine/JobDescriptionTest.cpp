// The runner starts and ends a job only through its description, so every kind must have
// one of its own and whole.
#include "engine/JobDescription.h"

#include <gtest/gtest.h>
#include <set>

namespace quorvel {
namespace {

TEST(JobDescriptions, EveryKindIsDescribedOnceAndWhole)
{
    std::set<JobKind> kinds;
    for (const JobKind kind : jobKinds()) {
        const JobDescription& job = describe(kind);
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_TRUE(kinds.insert(kind).second) << "a kind listed twice";
        EXPECT_EQ(job.kind, kind);
        EXPECT_TRUE(job.completedMessage && *job.completedMessage);
        EXPECT_TRUE(job.run);
    }
    EXPECT_EQ(kinds.size(), 6u);
}

}  // namespace
}  // namespace quorvel
