/*
 * Divides the bytes done by the time elapsed for a mean speed since the start, then the bytes left
 * by that speed.
 */
#include "ProgressEstimate.h"

#include <algorithm>

namespace quorvel {

ProgressEstimate estimateProgress(int64_t bytesDone, int64_t bytesTotal,
                                  std::chrono::duration<double> elapsed)
{
    ProgressEstimate estimate;
    const double seconds = elapsed.count();
    if (seconds <= 0.0 || bytesDone <= 0)
        return estimate;
    const double bytesPerSecond = static_cast<double>(bytesDone) / seconds;
    estimate.bytesPerSecond = bytesPerSecond;
    // With 300 of 1000 bytes done in 2 s, 700 / 150 = 4.67 is cut to 4.
    if (bytesTotal > bytesDone)
        estimate.secondsLeft = static_cast<int64_t>(static_cast<double>(bytesTotal - bytesDone) /
                                                    bytesPerSecond);
    return estimate;
}

}  // namespace quorvel
