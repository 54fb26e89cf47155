#pragma once

#include "PartWriter.h"
#include "ReadBack.h"
#include "ReadBackBeside.h"
#include "SavedSlices.h"
#include "platform/WrittenDigests.h"

#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// A join's read-back of each part it writes into the file it builds, on a thread beside
// the copy: slice by slice as the writer saves them (SavedSlices), then, once the part is
// whole, the rest after the file's sync. Only where the writes reach the medium with no
// daemon between (not through FUSE). While it lives, the writer records its digests into
// it, tells it what it has saved, and stops at its next transfer once a read-back failed;
// its end stops the read-back and waits for it. It reads into the half of the writer's
// buffer lent to it, so the job's memory stays one buffer. Made, used and ended on the
// job's thread.
class ReadBackAsCopied {
public:
    ReadBackAsCopied(JobContext& host, PartWriter& writer);
    ReadBackAsCopied(const ReadBackAsCopied&) = delete;
    ReadBackAsCopied& operator=(const ReadBackAsCopied&) = delete;
    ~ReadBackAsCopied();

    // Starts the read-back of part `partName` in `range`, which the writer is about to
    // copy, once the one before has been told: the source and the written file are read
    // through descriptors of their own, whose direct reads never change how the copy's
    // read. `range.digests` and `range.stopOn` are unused: the writer's digests and this
    // object's stop are.
    Status begin(const ReadBackRange& range, const std::string& partName);
    // The writer has written all of the range and saved what it wrote: the rest is read
    // back while `ring` follows the bytes compared. Answers how the read-back ended.
    Status finish(Progress& ring);
    // For a copy that failed: the read-back is stopped and has returned. Answers its own
    // failure, which is what stopped the copy, or nothing where it failed not.
    Status end();

private:
    void start();

    JobContext& host_;
    PartWriter& writer_;
    // What the writer copied into the part being read back.
    WrittenDigests digests_;
    File source_;
    File written_;
    std::optional<ReadBackRange> range_;
    std::string partName_;
    std::unique_ptr<SavedSlices> slices_;
    bool started_ = false;
    // Last, so that the read-back has returned before anything it reads goes.
    ReadBackBeside beside_;
};

}  // namespace quorvel
