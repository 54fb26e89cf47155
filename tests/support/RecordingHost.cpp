/*
 * Keeps what a job tells its host in plain vectors for a test to compare, and runs jobs together
 * with what they post. Each show override notes its call as one string in posted, then passes the
 * same arguments on to ReportingHost. Printed lines and moments are appended under recordMutex_
 * and handed out as copies, so a test can read them while the job's thread still adds more;
 * posted, errors and outcome take no lock. The run functions drain the queue once more after the
 * job has returned, so its last posts have run before a test looks at the record.
 */
#include "RecordingHost.h"

#include <atomic>
#include <csignal>
#include <thread>

namespace quorvel::test {
namespace {

// Every test process takes a file-size limit as EFBIG, as the products do.
const bool kFileSizeSignalIgnored = [] {
    // By default this signal ends the process; once it is ignored, the write itself fails and the
    // job gets to handle the error.
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
}();

}  // namespace

// Neither the queue nor the file system is owned, so both must outlive the host. A null file
// system makes fileSystem() answer the POSIX one.
RecordingHost::RecordingHost(RunLoopQueue& queue, uint64_t splitSize, int64_t chunkSize,
                             FileSystem* fileSystem)
    : splitSize_(splitSize), chunkSize_(chunkSize), fileSystem_(fileSystem), queue_(queue)
{
    (void)kFileSizeSignalIgnored;
}

// Kept as standard output would show it: a text with line feeds of its own is several lines.
void RecordingHost::printLine(const std::string& line)
{
    // Called before the lock is taken, so the hook may wait, or call lines(), without a deadlock
    // on recordMutex_.
    if (beforeLine)
        beforeLine(line);
    std::lock_guard lock(recordMutex_);
    size_t start = 0;
    // "a\nb" gives "a" with end at 1, then start is 2 and the rest, "b", is added after the loop.
    // "a\n" gives "a" and an empty line, and an empty text gives one empty line.
    for (size_t end; (end = line.find('\n', start)) != std::string::npos; start = end + 1)
        lines_.push_back(line.substr(start, end - start));
    lines_.push_back(line.substr(start));
}

std::vector<std::string> RecordingHost::lines() const
{
    std::lock_guard lock(recordMutex_);
    return lines_;
}

void RecordingHost::showStatus(const std::string& message)
{
    posted.push_back("showStatus: " + message);
    ReportingHost::showStatus(message);
}

void RecordingHost::showError(const Error& error)
{
    posted.push_back("showError: " + error.localizedDescription());
    errors.push_back(error);
    ReportingHost::showError(error);
}

void RecordingHost::showOutputFileFailure(const std::string& folderPath,
                                          const std::string& fileName)
{
    posted.push_back("showOutputFileFailure: " + folderPath + "/" + fileName);
    ReportingHost::showOutputFileFailure(folderPath, fileName);
}

void RecordingHost::showWritingPart(int64_t partNumber, int64_t numberOfParts)
{
    posted.push_back("showWritingPart: " + std::to_string(partNumber) + "/" +
                     std::to_string(numberOfParts));
    ReportingHost::showWritingPart(partNumber, numberOfParts);
}

void RecordingHost::showSplitCompleted()
{
    posted.push_back("showSplitCompleted");
    ReportingHost::showSplitCompleted();
}

void RecordingHost::showJoinCompleted(const std::string& filePath)
{
    posted.push_back("showJoinCompleted: " + filePath);
    ReportingHost::showJoinCompleted(filePath);
}

void runJob(Job job, const std::string& path, const std::shared_ptr<RecordingHost>& host)
{
    runBoundJob(job, path, host);
}

void runBoundJob(const BoundJob& job, const std::string& path,
                 const std::shared_ptr<RecordingHost>& host)
{
    job(path, host);
    host->runPosted();
}

void runJobConcurrently(Job job, const std::string& path,
                        const std::shared_ptr<RecordingHost>& host)
{
    std::atomic<bool> returned = false;
    std::thread worker([&] {
        job(path, host);
        returned = true;
    });
    // The flag is set only after the job returns, so posts made between the last drain here and
    // that moment are left for the drain after the join.
    while (!returned)
        host->runPosted();
    worker.join();
    host->runPosted();
}

void RecordingHost::partFinished(const std::string& name, uint64_t length)
{
    std::lock_guard lock(recordMutex_);
    moments_.push_back("part " + name + " " + std::to_string(length));
}

void RecordingHost::savingToDisk()
{
    std::lock_guard lock(recordMutex_);
    moments_.push_back("saving " + std::to_string(nspProgress_.completedUnitCount()) + "/" +
                       std::to_string(nspProgress_.totalUnitCount()));
}

void RecordingHost::ending()
{
    std::lock_guard lock(recordMutex_);
    moments_.push_back("ending");
}

void RecordingHost::jobEnded(const JobOutcome& jobOutcome)
{
    outcome = jobOutcome;
}

std::vector<std::string> RecordingHost::moments() const
{
    std::lock_guard lock(recordMutex_);
    return moments_;
}

}  // namespace quorvel::test
