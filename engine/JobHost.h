#pragma once

#include "Job.h"
#include "JobContext.h"
#include "platform/Error.h"

#include <cstdint>
#include <string>

namespace quorvel {

// What a job reports to besides its context: the moments of the job, the status
// operations and, last, how it ended. The window's ViewController, the command line's
// ConsoleHost and the tests' RecordingHost are hosts.
//
// How a status message travels: the job, on its worker thread, posts one of the status
// operations through mainQueue() (StatusPosts.h); the queue runs it on the thread that
// owns the display, where ReportingHost prints its line and hands the text to the
// host's displayStatus, which for the window is the status line.
class JobHost : public JobContext {
public:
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
};

}  // namespace quorvel
