#include "engine/InPlaceBarrier.h"
#include "support/JobFixture.h"
#include "support/JobGate.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace test;

// Opens a gate as it goes: declared after a barrier, it lets the barrier's task go on only
// as the barrier itself is about to end.
struct OpensOnEnd {
    JobGate& gate;
    ~OpensOnEnd() { gate.open(); }
};

// A split that returns between handing a part to its barrier and asking how the barrier
// ended must not leave the task running on what goes with the barrier: the barrier waits
// for its task before the part and the outcome it holds go. The task is let go only as the
// barrier ends and then writes to the part it was given, which the sanitizers would report
// were it gone.
TEST(InPlaceBarrier, EndsOnlyOnceItsTaskHasReturned)
{
    JobFixture fixture(4096, 1024, 4096);
    PartWriter writer(*fixture.host);
    auto part = fixture.fileSystem.open(fixture.path, OpenMode::read);
    ASSERT_TRUE(part);
    JobGate gate;
    bool returned = false;
    {
        InPlaceBarrier barrier(writer);
        barrier.submit(std::move(*part), [&](File& held) -> JobStatus {
            gate.hold();
            QUORVEL_TRY(fixture.fileSystem.close(held));
            returned = true;
            return {};
        });
        OpensOnEnd opens{gate};
    }
    EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace quorvel
