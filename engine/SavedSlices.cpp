#include "SavedSlices.h"

#include <utility>

namespace quorvel {

void SavedSlices::add(std::span<const DigestedRun> runs)
{
    if (runs.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        runs_.insert(runs_.end(), runs.begin(), runs.end());
    }
    changed_.notify_all();
}

void SavedSlices::markWhole()
{
    {
        std::lock_guard lock(mutex_);
        whole_ = true;
    }
    changed_.notify_all();
}

void SavedSlices::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

SavedSlices::Taken SavedSlices::take()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !runs_.empty() || whole_ || stopped_; });
    return {std::exchange(runs_, {}), whole_, stopped_};
}

}  // namespace quorvel
