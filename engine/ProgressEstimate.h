#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvel {

// How fast a job goes and how long it has left, from the bytes it has done of the bytes
// it must do and the time since it started. The window's line and the terminal's line
// both read it, so they never disagree.
struct ProgressEstimate {
    // None before the first byte or the first instant.
    std::optional<double> bytesPerSecond;
    // Whole seconds, rounded down; none without a speed or with nothing left to do.
    std::optional<int64_t> secondsLeft;
};

ProgressEstimate estimateProgress(int64_t bytesDone, int64_t bytesTotal,
                                  std::chrono::duration<double> elapsed);

// The order in which a job writes its parts: a copy writes them first to last; in place,
// the last is cut first and part 1 ("00") is the moved file itself, never written.
enum class PartOrder { firstToLast, lastToFirst };

struct PartPosition {
    // Counting from 1, as "Writing part k/n" does.
    int64_t number = 0;
    int64_t count = 0;
};

// The part being written once `bytesDone` bytes of the job have been, for a file of
// `fileSize` bytes cut into parts of `splitSize`.
PartPosition partInProgress(PartOrder order, uint64_t fileSize, uint64_t splitSize,
                            int64_t bytesDone);

}  // namespace quorvel
