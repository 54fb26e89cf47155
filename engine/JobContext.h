#pragma once

#include "JobRun.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/Progress.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quorvel {

// What the parts of a job need as it runs: the two sizes, the progress objects, the
// file-system seam, the run it is in (its cancel token and the part it is at), the queue
// of the thread that shows status, and the printer of the job's account. The services, the part
// writer and the read-back take only this; the jobs report to a JobHost, which is one.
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
    // The run the runner began last on this context, and which it keeps until it begins the
    // next: a new one for each run, so nothing of one run is reset for the next.
    void beginRun(std::shared_ptr<JobRun> run) { run_.store(std::move(run)); }
    // The current run's token: the user's "cancel" reaches the job through it. Use it at
    // once; the next run has a token of its own.
    CancellationToken& cancellation() { return run_.load()->cancellation(); }
    // The part the current run is at: set by the job as it goes, read by a host at display
    // rate from any thread.
    void setCurrentPart(int64_t number, int64_t count)
    {
        run_.load()->setCurrentPart(number, count);
    }
    int64_t currentPartNumber() const { return run_.load()->currentPartNumber(); }
    int64_t currentPartCount() const { return run_.load()->currentPartCount(); }
    // Once every byte is written, the part that the current run reads back on its own
    // thread, counted from 1; 0 while it still writes. A host tells the read-back as a
    // phase of its own from this.
    void setVerifyingPart(int64_t number) { run_.load()->setVerifyingPart(number); }
    int64_t verifyingPart() const { return run_.load()->verifyingPart(); }
    // The bytes the current run has read back and found equal so far, beside the copy or
    // after it.
    void addBytesVerified(int64_t bytes) { run_.load()->addBytesVerified(bytes); }
    int64_t bytesVerified() const { return run_.load()->bytesVerified(); }
    // The bytes the current run has written so far.
    void addBytesWritten(int64_t bytes) { run_.load()->addBytesWritten(bytes); }
    int64_t bytesWritten() const { return run_.load()->bytesWritten(); }
    // One line of the job's account (sizes, counts, parts): any thread may print, and the
    // host keeps the lines in the order told, among the lines of its status operations.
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
    // Read from the job's threads and the host's as the runner replaces it.
    std::atomic<std::shared_ptr<JobRun>> run_ = std::make_shared<JobRun>();
};

}  // namespace quorvel
