#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace quorvel {

// A total and a completed count of units (bytes here). A worker sets them after every
// chunk while the window reads them at its own pace, so both are atomics and nothing
// else is shared.
class Progress {
public:
    explicit Progress(int64_t totalUnitCount) : total_(totalUnitCount) {}
    static std::shared_ptr<Progress> withTotalUnitCount(int64_t totalUnitCount)
    {
        return std::make_shared<Progress>(totalUnitCount);
    }

    int64_t totalUnitCount() const { return total_.load(std::memory_order_relaxed); }
    void setTotalUnitCount(int64_t count) { total_.store(count, std::memory_order_relaxed); }
    int64_t completedUnitCount() const { return completed_.load(std::memory_order_relaxed); }
    void setCompletedUnitCount(int64_t count)
    {
        completed_.store(count, std::memory_order_relaxed);
    }

    // Completed over total in [0, 1]; none while the total is zero or below, which happens
    // when a job lowers the whole-file total before it starts.
    std::optional<double> fractionCompleted() const
    {
        const int64_t total = totalUnitCount();
        if (total <= 0)
            return std::nullopt;
        const int64_t completed = completedUnitCount();
        if (completed <= 0)
            return 0.0;
        if (completed >= total)
            return 1.0;
        return static_cast<double>(completed) / static_cast<double>(total);
    }

private:
    std::atomic<int64_t> total_;
    std::atomic<int64_t> completed_{0};
};

}  // namespace quorvel
