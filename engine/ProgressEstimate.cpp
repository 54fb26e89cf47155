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
    if (bytesTotal > bytesDone)
        estimate.secondsLeft = static_cast<int64_t>(static_cast<double>(bytesTotal - bytesDone) /
                                                    bytesPerSecond);
    return estimate;
}

PartPosition partInProgress(PartOrder order, uint64_t fileSize, uint64_t splitSize,
                            int64_t bytesDone)
{
    if (splitSize == 0)
        return {};
    // Both jobs make parts 0 to size / splitSize; the last holds what is left over.
    const int64_t lastIndex = static_cast<int64_t>(fileSize / splitSize);
    const int64_t count = lastIndex + 1;
    const uint64_t done = static_cast<uint64_t>(std::max<int64_t>(bytesDone, 0));
    if (order == PartOrder::firstToLast)
        return {std::min<int64_t>(static_cast<int64_t>(done / splitSize), lastIndex) + 1, count};

    const uint64_t lastLength = fileSize - static_cast<uint64_t>(lastIndex) * splitSize;
    int64_t index = lastIndex;
    if (done >= lastLength)
        index = lastIndex - 1 - static_cast<int64_t>((done - lastLength) / splitSize);
    return {std::clamp<int64_t>(index, std::min<int64_t>(1, lastIndex), lastIndex) + 1, count};
}

}  // namespace quorvel
