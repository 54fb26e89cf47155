#pragma once

#include "JobContext.h"
#include "platform/RangeCopier.h"
#include "platform/WrittenDigests.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvel {

// Writes the parts of one job, one after another. It owns the part being written, the
// part and job counters and the write-back position; it moves ranges of an input into
// the part by sharing extents where the file system can and otherwise in transfers of
// the host's transferSize, setting both progress objects once per chunk of chunkSize
// within each. Between transfers it stops when the host's token is cancelled. A join
// writes the same way onto the end of the file it builds.
class PartWriter {
public:
    explicit PartWriter(JobContext& host) : host_(host), copier_(host.fileSystem()) {}

    // Starts writing part `name` into `file` at `startOffset`: 0 for a new, empty part, the
    // file's length to append onto it. The part counter starts at 0.
    void begin(File file, std::string name, uint64_t startOffset = 0);
    // Moves exactly `length` bytes of `input`, from `inputOffset`, to the end of the part.
    // An input that ends early, a failed read and a failed write are errors, each worded
    // for the user; so is a cancellation (isCancellation), which leaves the
    // chunks written so far in the part.
    Status append(File& input, uint64_t inputOffset, uint64_t length);

    enum class Durability {
        now,    // synced before it is closed: something is about to depend on it
        later,  // closed once its bytes are written back; the job syncs it before it completes
    };
    Status finish(Durability durability);
    // Gives the part, open, with all of its bytes written back, to whoever syncs it.
    Result<File> handOver();

    // A second reason to stop between transfers besides the user's cancel: the job's own
    // failure elsewhere, which makes the rest of the copy pointless. The job reports that
    // failure, not the stop.
    void alsoStopOn(const std::atomic<bool>* failedElsewhere) { alsoStopOn_ = failedElsewhere; }
    // Where the digests of what the writer copies go, so that a read-back needs only the
    // part (none where it is null, or where extents were shared or copied in the kernel).
    void recordDigestsIn(WrittenDigests* digests) { digests_ = digests; }
    // A check of the job's own, made at each start of write-back and once the part is
    // closed: a destination that went away stops the part there, before it is told done.
    void alsoCheck(std::function<Status()> check) { alsoCheck_ = std::move(check); }
    // Told, on the writer's thread, the offset of the file written into before which its
    // bytes are on the medium and out of the page cache, each time that grows while the part
    // is written.
    void tellSettled(std::function<void(uint64_t)> settled) { tellSettled_ = std::move(settled); }
    // Closes the part without saving it, before the job removes it: a FUSE daemon keeps a
    // file removed while open as a hidden entry, which keeps its folder from going.
    void abandon();

    // The buffer the copies go through, for a read-back of the parts within its memory.
    TransferBuffer& transferBuffer() { return copier_.buffer(); }

    const std::string& partName() const { return name_; }
    int64_t partCounter() const { return partCounter_; }
    int64_t jobCounter() const { return jobCounter_; }
    void setJobCounter(int64_t count) { jobCounter_ = count; }

private:
    Result<bool> cloneWhole(File& input, uint64_t inputOffset, uint64_t length);
    Status copyChunks(File& input, uint64_t inputOffset, uint64_t length);
    void recordProgress(uint64_t bytes);
    Status startWriteBackAsItGoes();
    // Waits for the write-back of the part's bytes from settledUpTo_ to the file offset
    // `end`, or to the end of the file, and drops them from the page cache.
    Status settleUpTo(uint64_t end);
    Error chunkError(const Error& error) const;

    JobContext& host_;
    RangeCopier copier_;
    File part_;
    std::string name_;
    // Where in the file the part's first byte goes.
    uint64_t start_ = 0;
    int64_t partCounter_ = 0;
    int64_t jobCounter_ = 0;
    // Write-back has been started for the file's bytes before this offset.
    uint64_t writeBackStart_ = 0;
    // The file's bytes before this offset are on the disk and out of the page cache.
    uint64_t settledUpTo_ = 0;
    // Once the file system could not share extents, later parts do not ask again.
    bool cloneRefused_ = false;
    const std::atomic<bool>* alsoStopOn_ = nullptr;
    WrittenDigests* digests_ = nullptr;
    std::function<Status()> alsoCheck_;
    std::function<void(uint64_t)> tellSettled_;
};

}  // namespace quorvel
