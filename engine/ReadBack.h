#pragma once

#include "JobContext.h"
#include "SavedSlices.h"
#include "UserMessages.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

namespace quorvel {

// A range that a job wrote and wants to see on the medium: `length` bytes of `written`
// from `writtenOffset` must equal the bytes of `source` from `sourceOffset`.
struct ReadBackRange {
    File& source;
    uint64_t sourceOffset;
    // Open for reading: the part, or the file a join builds.
    File& written;
    uint64_t writtenOffset;
    uint64_t length;
    // The source as the job first read it: a source changed since then is told as such,
    // not as a medium that failed.
    FileInfo sourceAsRead;
    // The digests the copy took of what it wrote into `written`, if any. Where they cover
    // the range only `written` is read, and the source only where a digest differs, to
    // find the byte. The source's own changes are then left to the job's change checks.
    const WrittenDigests* digests = nullptr;
    // A reason to stop besides the user's cancel: the job's failure elsewhere. The
    // read-back then ends as a cancel would, and the job reports that failure.
    const std::atomic<bool>* stopOn = nullptr;
};

// Makes the written file durable, drops its cached pages and reads the range back from
// the medium, comparing it with the digests of what was written or else with the source
// chunk by chunk; the part ring counts the bytes compared out of `length`. A difference, a read
// error and a range that ends early end the job with a sentence that names `partName` and, for a
// difference, the first byte of the written file that differs; a difference or a short source that
// came of another program's change to the source says that instead. It reads into `buffer`,
// the one the copy used (PartWriter::transferBuffer), so memory stays the same whatever the
// length.
Status verifyReadBack(JobContext& host, const ReadBackRange& range, const std::string& partName,
                      std::span<char> buffer, WrittenBy by = WrittenBy::split);

// The same read-back on a thread beside the job's, while the range is still written: each
// slice the writer has saved (its write-back completed, its pages dropped, handed over in
// `slices`) is read back and compared with its digest as the copy goes on; once the range
// is whole the written file is made durable, dropped from the cache, and the rest is read
// back. `range.digests` is unused: the slices carry them. It reads into `buffer` (lent by
// the copy's buffer: LentTransferHalf) and counts the bytes compared in `compared` instead
// of the part ring, which the copy has.
Status verifyReadBackInSlices(JobContext& host, const ReadBackRange& range, SavedSlices& slices,
                              const std::string& partName, std::span<char> buffer,
                              Progress& compared, WrittenBy by = WrittenBy::split);

}  // namespace quorvel
