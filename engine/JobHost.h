#pragma once

#include "Job.h"
#include "platform/CancellationToken.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"
#include "platform/Progress.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace quorvel {

// What a job needs of the controller it reports to: the two sizes, the two progress
// objects, the queue of the thread that shows status, the file-system seam, the line
// printer for the job's account and the status operations. The window's
// ViewController, the command line's ConsoleHost and the tests' RecordingHost are hosts.
//
// How a status message travels: the job, on its worker thread, posts one of the status
// operations through mainQueue() (StatusPosts.h); the queue runs it on the thread that
// owns the display, where ReportingHost prints its line and hands the text to the
// host's displayStatus, which for the window is the status line.
class JobHost {
public:
    virtual ~JobHost() = default;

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
    // One line of the job's account (sizes, counts, parts): any thread may print.
    virtual void printLine(const std::string& line) = 0;

    // Moments of the job, told on a thread of the job as they happen, for a host that
    // reports more than the status operations show (the command line's events and
    // progress line). They change nothing that is printed or posted; by default they are
    // ignored.
    // Part `name`, `length` bytes, is written or joined, and saved as far as the job needs.
    virtual void partFinished(const std::string& /*name*/, uint64_t /*length*/) {}
    // Every byte is written: the job now waits for the disk to hold it, until it ends.
    virtual void savingToDisk() {}
    // The job's last status operation is about to be posted.
    virtual void ending() {}

    // Status operations: called on the main queue's thread only.
    virtual void showStatus(const std::string& message) = 0;
    virtual void showError(const Error& error) = 0;
    virtual void showOutputFileFailure(const std::string& folderPath,
                                       const std::string& fileName) = 0;
    virtual void showWritingPart(int64_t partNumber, int64_t numberOfParts) = 0;
    virtual void showSplitCompleted() = 0;
    // A join ended with the file at `filePath`.
    virtual void showJoinCompleted(const std::string& filePath) = 0;

    // How the job ended, after its last status operation; on the main queue's thread.
    virtual void jobEnded(const JobOutcome& /*outcome*/) {}

private:
    CancellationToken cancellation_;
    std::atomic<int64_t> partNumber_ = 0;
    std::atomic<int64_t> partCount_ = 0;
};

}  // namespace quorvel
