#pragma once

#include "engine/JobRunner.h"
#include "engine/ReportingHost.h"
#include "engine/SplitConstants.h"
#include "platform/RunLoopQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// A host for engine tests: small sizes of the test's choosing, every printed line and
// every status operation recorded in the order the main queue ran it. The queue is the
// test's: posts hold the host, so a host that owned its queue would never be freed.
class RecordingHost final : public ReportingHost {
public:
    RecordingHost(RunLoopQueue& queue, uint64_t splitSize, int64_t chunkSize,
                  FileSystem* fileSystem = nullptr);

    uint64_t splitSize() const override { return splitSize_; }
    int64_t chunkSize() const override { return chunkSize_; }
    int64_t transferSize() const override { return transfer ? transfer : chunkSize_; }
    Progress& partProgressValue() override { return partProgress_; }
    Progress& nspProgressValue() override { return nspProgress_; }
    MainQueue& mainQueue() override { return queue_; }
    FileSystem& fileSystem() override { return fileSystem_ ? *fileSystem_ : posixFileSystem(); }

    void printLine(const std::string& line) override;
    // Every line printed so far: the job's account and each status operation's line.
    std::vector<std::string> lines() const;

    void showStatus(const std::string& message) override;
    void showError(const Error& error) override;
    void showOutputFileFailure(const std::string& folderPath, const std::string& fileName) override;
    void showWritingPart(int64_t partNumber, int64_t numberOfParts) override;
    void showSplitCompleted() override;
    void showJoinCompleted(const std::string& filePath) override;

    // The job's moments, from whichever thread told them: "part NAME LENGTH", "saving
    // COMPLETED/TOTAL" with the whole-file counts at that moment, "ending".
    void partFinished(const std::string& name, uint64_t length) override;
    void savingToDisk() override;
    void ending() override;
    std::vector<std::string> moments() const;

    void jobEnded(const JobOutcome& jobOutcome) override;

    // Runs what the job has posted so far.
    int runPosted() { return queue_.runPending(); }

    // The most one read or write moves; 0 for one chunk.
    int64_t transfer = 0;
    // Called on the job's thread with each line it prints, before it is recorded.
    std::function<void(const std::string& line)> beforeLine;
    std::vector<std::string> posted;  // "showStatus: …", "showError: …", …
    std::vector<Error> errors;
    std::string statusText;
    bool completed = false;
    // Where a join that completed put the file.
    std::string joinedFile;
    // How the job ended, once its last post has run.
    std::optional<JobOutcome> outcome;

protected:
    void displayStatus(const std::string& text) override { statusText = text; }
    void didCompleteSplit() override { completed = true; }
    void didCompleteJoin(const std::string& filePath) override { joinedFile = filePath; }

private:
    uint64_t splitSize_;
    int64_t chunkSize_;
    FileSystem* fileSystem_;
    Progress partProgress_{static_cast<int64_t>(kSplitSize)};
    Progress nspProgress_{1};
    RunLoopQueue& queue_;
    mutable std::mutex recordMutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> moments_;
};

// A job as the tests name it: its kind, and whether it reads back what it wrote.
struct Job {
    JobKind kind = JobKind::splitACopy;
    bool verify = false;
    bool operator==(const Job&) const = default;
    // Runs it on this thread, on the file or folder at `path`.
    void operator()(const std::string& path, const std::shared_ptr<JobHost>& host) const
    {
        quorvel::runJob({kind, path, {}, verify, {}}, host);
    }
};
namespace jobs {
inline constexpr Job splitACopy{JobKind::splitACopy, false};
inline constexpr Job splitInPlace{JobKind::splitInPlace, false};
inline constexpr Job resumeSplit{JobKind::resumeSplit, false};
inline constexpr Job joinACopy{JobKind::joinACopy, false};
inline constexpr Job verifiedJoinACopy{JobKind::joinACopy, true};
inline constexpr Job joinInPlace{JobKind::joinInPlace, false};
inline constexpr Job verifiedJoinInPlace{JobKind::joinInPlace, true};
}  // namespace jobs
// A job with more to go on than the file, bound into it.
using BoundJob = std::function<void(const std::string&, std::shared_ptr<JobHost>)>;

// Runs the job on this thread, then everything it posted.
void runJob(Job job, const std::string& path, const std::shared_ptr<RecordingHost>& host);
void runBoundJob(const BoundJob& job, const std::string& path,
                 const std::shared_ptr<RecordingHost>& host);
// Runs the job on a worker thread while this thread runs the posts as they come, as the
// window does.
void runJobConcurrently(Job job, const std::string& path,
                        const std::shared_ptr<RecordingHost>& host);

}  // namespace quorvel::test
