#pragma once

#include "engine/ReportingHost.h"
#include "engine/SplitConstants.h"
#include "platform/RunLoopQueue.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace quorvel::cli {

// What standard output carries: the job's account, nothing (failures still go to
// standard error), or one JSON object per event.
enum class OutputMode { account, quiet, json };

// The command line's controller: status goes to standard output, and the main queue is
// run by the process's main thread until the job's block has returned. The queue is the
// caller's: posts hold the host, so a host that owned its queue would never be freed.
class ConsoleHost final : public ReportingHost {
public:
    // `program` prefixes every line on standard error.
    ConsoleHost(RunLoopQueue& queue, std::string program, OutputMode output);

    uint64_t splitSize() const override { return kSplitSize; }
    int64_t chunkSize() const override { return kChunkSize; }
    int64_t transferSize() const override { return kTransferSize; }
    Progress& partProgressValue() override { return *partProgressValue_; }
    Progress& nspProgressValue() override { return *nspProgressValue_; }
    MainQueue& mainQueue() override { return queue_; }

    // The account, in its mode only.
    void printLine(const std::string& line) override;
    void partFinished(const std::string& name, uint64_t length) override;
    void archiveAttributeTold(const std::string& folder, bool set,
                              const std::string& line) override;
    // The job's file, which the events of parts name in a run of several files, and
    // whether each part was read back when it is told.
    void describeJob(std::string file, bool verified)
    {
        file_ = std::move(file);
        verified_ = verified;
    }
    void savingToDisk() override { savingToDisk_ = true; }
    void ending() override { ending_ = true; }

    RunLoopQueue& runLoop() { return queue_; }
    OutputMode output() const { return output_; }
    // "program: problem" on standard error, or "program: 'subject': problem" once a subject
    // is set.
    void printProblem(const std::string& problem) const;
    // The operand that this host's lines on standard error are about: the file of its job
    // when several were given.
    void setSubject(std::string operand) { subject_ = std::move(operand); }
    // One event on standard output, in the JSON mode only.
    void printEvent(const std::string& json) const;

    bool isSavingToDisk() const { return savingToDisk_; }
    // Whether the job is about to post, or has posted, how it ended.
    bool isEnding() const { return ending_; }
    // How the job ended, once it has; main thread only.
    const std::optional<JobOutcome>& outcome() const { return outcome_; }
    void jobEnded(const JobOutcome& outcome) override { outcome_ = outcome; }

protected:
    void displayStatus(const std::string&) override {}
    void didCompleteSplit() override {}

private:
    std::shared_ptr<Progress> partProgressValue_ = Progress::withTotalUnitCount(kSplitSize);
    std::shared_ptr<Progress> nspProgressValue_ = Progress::withTotalUnitCount(1);
    RunLoopQueue& queue_;
    std::string program_;
    std::string subject_;
    std::string file_;
    bool verified_ = false;
    OutputMode output_;
    std::optional<JobOutcome> outcome_;
    std::atomic<bool> savingToDisk_ = false;
    std::atomic<bool> ending_ = false;
};

}  // namespace quorvel::cli
