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

}  // namespace quorvel
