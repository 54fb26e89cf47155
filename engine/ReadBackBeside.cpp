#include "ReadBackBeside.h"

#include <utility>

namespace quorvel {

Status ReadBackBeside::start(std::function<Status(std::span<char>, Progress&)> readBack)
{
    Status before = outcome();
    thread_.submit([this, readBack = std::move(readBack)] {
        ended_ = readBack(lent_.bytes(), compared_);
        // A cancel reaches the copy through the token itself.
        if (!ended_ && !ended_.error().isCancellation())
            failed_ = true;
    });
    return before;
}

bool ReadBackBeside::idleBeside()
{
    return thread_.waitFor(std::chrono::milliseconds(0)) && thread_.begin();
}

Status ReadBackBeside::outcome()
{
    thread_.wait();
    // Leaves a success behind: a second call without a new start reports no failure.
    return std::exchange(ended_, Status());
}

Status ReadBackBeside::outcomeShownIn(Progress& ring)
{
    constexpr std::chrono::milliseconds kDisplayRate{100};
    if (!thread_.waitFor(std::chrono::milliseconds(0))) {
        do {
            ring.setTotalUnitCount(compared_.totalUnitCount());
            ring.setCompletedUnitCount(compared_.completedUnitCount());
        } while (!thread_.waitFor(kDisplayRate));
        // The read-back may have set its count for its part since the last look.
        ring.setTotalUnitCount(compared_.totalUnitCount());
        ring.setCompletedUnitCount(compared_.completedUnitCount());
    }
    return outcome();
}

}  // namespace quorvel
