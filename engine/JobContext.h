#pragma once

#include "platform/CancellationToken.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/Progress.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace quorvel {

// What the parts of a job need as it runs: the two sizes, the progress objects with the
// part it is at, the file-system seam, the cancel token, the queue of the thread that
// shows status, and the printer of the job's account. The services, the part writer and
// the read-back take only this; the jobs report to a JobHost, which is one.
class JobContext {
public:
    virtual ~JobContext() = default;

    virtual uint64_t splitSize() const = 0;
    virtual int64_t chunkSize() const = 0;
    // The most one read or write moves, a whole number of chunks; progress still steps by
    // the chunk. By default one chunk: hosts that count file-system calls see one a chunk.
    virtual int64_t transferSize() const { return chunkSize(); }
    virtual Progress& partProgressValue() = 0;
    virtual Progress& nspProgressValue() = 0;
    virtual MainQueue& mainQueue() = 0;
    // The seam through which every file-system call of a job passes.
    virtual FileSystem& fileSystem() { return posixFileSystem(); }
    // The running job's token: the user's "cancel" reaches the job through it.
    virtual CancellationToken& cancellation() { return cancellation_; }
    // The part the job is at, counted from 1 as "Writing part k/n" counts, of the `count`
    // parts of the file: set by the job as it goes, read by a host at display rate from any
    // thread.
    void setCurrentPart(int64_t number, int64_t count)
    {
        partCount_.store(count, std::memory_order_relaxed);
        partNumber_.store(number, std::memory_order_relaxed);
    }
    int64_t currentPartNumber() const { return partNumber_.load(std::memory_order_relaxed); }
    int64_t currentPartCount() const { return partCount_.load(std::memory_order_relaxed); }
    // Once every byte is written, the part that the job reads back on its own thread,
    // counted from 1; 0 while it still writes. A host tells the read-back as a phase of
    // its own from this.
    void setVerifyingPart(int64_t number)
    {
        verifyingPart_.store(number, std::memory_order_relaxed);
    }
    int64_t verifyingPart() const { return verifyingPart_.load(std::memory_order_relaxed); }
    // The bytes read back and found equal so far, beside the copy or after it.
    void addBytesVerified(int64_t bytes)
    {
        bytesVerified_.fetch_add(bytes, std::memory_order_relaxed);
    }
    int64_t bytesVerified() const { return bytesVerified_.load(std::memory_order_relaxed); }
    // Before a job: no part is at hand, and nothing read back.
    void resetJobFacts()
    {
        setCurrentPart(0, 0);
        setVerifyingPart(0);
        bytesVerified_.store(0, std::memory_order_relaxed);
    }
    // One line of the job's account (sizes, counts, parts): any thread may print.
    virtual void printLine(const std::string& line) = 0;
    // What became of the archive attribute of the folder of parts at `folder`, on a card
    // whose readers may want it: set, or not, with the account's line that says why and
    // how to set it (empty where it was set).
    virtual void archiveAttributeTold(const std::string& /*folder*/, bool /*set*/,
                                      const std::string& line)
    {
        if (!line.empty())
            printLine(line);
    }

private:
    CancellationToken cancellation_;
    std::atomic<int64_t> partNumber_ = 0;
    std::atomic<int64_t> partCount_ = 0;
    std::atomic<int64_t> verifyingPart_ = 0;
    std::atomic<int64_t> bytesVerified_ = 0;
};

}  // namespace quorvel
