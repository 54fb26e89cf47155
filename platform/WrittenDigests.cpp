/*
 * Holds one vector of written ranges, sorted by offset and free of overlaps. add() keeps it so, by
 * appending or by dropping what the new range overlaps before inserting, and covering() counts on
 * it for its binary search. What covering() returns is a view into that vector, so use it before
 * the next add() or clear().
 */
#include "WrittenDigests.h"

#include <algorithm>

namespace quorvel {

void WrittenDigests::add(uint64_t offset, uint64_t length, Digest digest)
{
    if (length == 0)
        return;
    // A copy writes on from where it last ended.
    if (runs_.empty() || runs_.back().offset + runs_.back().length <= offset) {
        runs_.push_back({offset, length, digest});
        return;
    }
    // A range written again replaces what was known of it: runs stay in order, apart.
    std::erase_if(runs_, [&](const DigestedRun& run) {
        // Ranges are half-open, so neighbours that only touch stay. A run overlapped in part goes
        // whole, as its digest cannot be cut: with [0,4) and [4,8), add(2, 4) leaves only [2,6).
        return run.offset < offset + length && offset < run.offset + run.length;
    });
    const auto at = std::lower_bound(runs_.begin(), runs_.end(), offset,
                                     [](const DigestedRun& run, uint64_t value) {
                                         return run.offset < value;
                                     });
    runs_.insert(at, {offset, length, digest});
}

std::span<const DigestedRun> WrittenDigests::covering(uint64_t offset, uint64_t length) const
{
    const auto first = std::lower_bound(runs_.begin(), runs_.end(), offset,
                                        [](const DigestedRun& run, uint64_t value) {
                                            return run.offset < value;
                                        });
    uint64_t reached = offset;
    auto last = first;
    while (reached < offset + length && last != runs_.end() && last->offset == reached) {
        reached += last->length;
        ++last;
    }
    // Both ends must fall on run borders: with [0,4) and [4,8), asking for 8 bytes from 0 gives
    // both runs, asking for 6 reaches 8 and gives none.
    if (first == runs_.end() || first->offset != offset || reached != offset + length)
        return {};
    return {&*first, static_cast<size_t>(last - first)};
}

}  // namespace quorvel
