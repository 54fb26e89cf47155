#pragma once

#include "platform/WrittenDigests.h"

#include <condition_variable>
#include <mutex>
#include <span>
#include <vector>

namespace quorvel {

// What of a range still being written (a split's part, a join's part in the file it builds)
// its read-back may read: the transfers the copy wrote whose bytes have reached the medium
// and left the page cache (their write-back waited for, their pages dropped), with their
// digests. The job's thread hands them over as the writer settles them, then the rest once
// the range is whole; the read-back's thread takes them, so that a range is read back
// slice by slice while it is copied.
class SavedSlices {
public:
    // On the job's thread. `runs` are the digests of what the copy wrote into the range so
    // far, in order: those not yet handed that end at or before `saved`, an offset of the
    // written file, are handed over.
    void addSaved(std::span<const DigestedRun> runs, uint64_t saved);
    // Those of `runs` not yet handed, and the range is whole.
    void addRestAndMarkWhole(std::span<const DigestedRun> runs);
    // The read-back ends as a cancel would: the job failed elsewhere.
    void stop();

    struct Taken {
        std::vector<DigestedRun> runs;
        bool whole = false;
        bool stopped = false;
    };
    // On the read-back's thread: waits until there are runs not yet taken, the part is
    // whole or the read-back is stopped, and takes the runs.
    Taken take();

private:
    void add(std::span<const DigestedRun> runs, bool whole);

    // How many of the runs the job's thread has handed over; only it uses this.
    size_t handed_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DigestedRun> runs_;
    bool whole_ = false;
    bool stopped_ = false;
};

}  // namespace quorvel
