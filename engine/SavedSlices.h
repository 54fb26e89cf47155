#pragma once

#include "platform/WrittenDigests.h"

#include <condition_variable>
#include <mutex>
#include <span>
#include <vector>

namespace quorvel {

// What of a part still being written its read-back may read: the transfers the copy wrote
// whose bytes have reached the medium and left the page cache (their write-back waited
// for, their pages dropped), with their digests. The job's thread hands them over as the
// writer settles them, then the rest once the part is whole; the read-back's thread takes
// them, so that a part is read back slice by slice while it is copied.
class SavedSlices {
public:
    // On the job's thread.
    void add(std::span<const DigestedRun> runs);
    void markWhole();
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
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DigestedRun> runs_;
    bool whole_ = false;
    bool stopped_ = false;
};

}  // namespace quorvel
