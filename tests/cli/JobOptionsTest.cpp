// The command line's words for each kind of job: every kind has its own event name, and an
// option of its own comes with everything the help and the parser need.
#include "cli/JobOptions.h"
#include "engine/JobDescription.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace quorvel::cli {
namespace {

TEST(JobOptions, EveryKindHasItsOwnEventNameAndAWholeOption)
{
    std::set<std::string> eventNames;
    for (const JobKind kind : jobKinds()) {
        SCOPED_TRACE(eventName(kind));
        EXPECT_TRUE(eventNames.insert(eventName(kind)).second) << "an event name told twice";
        if (const JobOption* option = optionOf(kind)) {
            EXPECT_EQ(option->kind, kind);
            EXPECT_TRUE(option->program && option->name && option->argument && option->help);
            EXPECT_TRUE(describe(kind).takesFolder);
        }
    }
    // Each program is offered its own options only.
    EXPECT_EQ(jobsWithOption("quorvel-join"),
              std::vector<const JobOption*>{optionOf(JobKind::compare)});
    EXPECT_TRUE(jobsWithOption("quorvel-split").empty());
}

}  // namespace
}  // namespace quorvel::cli
