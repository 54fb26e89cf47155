/*
 * Passes digested runs from one thread to another through a mutex-guarded list, with a condition
 * variable to wake the taker.
 */
#include "SavedSlices.h"

#include <algorithm>
#include <utility>

namespace quorvel {

void SavedSlices::addSaved(std::span<const DigestedRun> runs, uint64_t saved)
{
    // With runs ending at 4, 8 and 12, the first already handed and `saved` at 10, only the run
    // ending at 8 goes.
    size_t end = handed_;
    while (end < runs.size() && runs[end].offset + runs[end].length <= saved)
        ++end;
    add(runs.subspan(handed_, end - handed_), false);
    handed_ = end;
}

void SavedSlices::addRestAndMarkWhole(std::span<const DigestedRun> runs)
{
    add(runs.subspan(std::min(handed_, runs.size())), true);
    handed_ = runs.size();
}

void SavedSlices::add(std::span<const DigestedRun> runs, bool whole)
{
    if (runs.empty() && !whole)
        return;
    {
        std::lock_guard lock(mutex_);
        runs_.insert(runs_.end(), runs.begin(), runs.end());
        whole_ = whole_ || whole;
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
    // Emptying the list gives out each run once; a flag once set stays set, so later calls no
    // longer wait.
    return {std::exchange(runs_, {}), whole_, stopped_};
}

}  // namespace quorvel
