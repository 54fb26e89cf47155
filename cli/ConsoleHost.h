#pragma once

#include "engine/ReportingHost.h"
#include "engine/SplitConstants.h"
#include "platform/RunLoopQueue.h"

#include <atomic>
#include <memory>

namespace quorvel::cli {

// The command line's controller: status goes to standard output, and the main queue is
// run by the process's main thread until the job's block has returned. The queue is the
// caller's: posts hold the host, so a host that owned its queue would never be freed.
class ConsoleHost final : public ReportingHost {
public:
    explicit ConsoleHost(RunLoopQueue& queue) : queue_(queue) {}

    uint64_t splitSize() const override { return kSplitSize; }
    int64_t chunkSize() const override { return kChunkSize; }
    int64_t transferSize() const override { return kTransferSize; }
    Progress& partProgressValue() override { return *partProgressValue_; }
    Progress& nspProgressValue() override { return *nspProgressValue_; }
    MainQueue& mainQueue() override { return queue_; }

    RunLoopQueue& runLoop() { return queue_; }
    // Whether the job ended with its completion, split or join.
    bool completed() const { return completed_; }

protected:
    void displayStatus(const std::string&) override {}
    void didCompleteSplit() override { completed_ = true; }
    void didCompleteJoin(const std::string&) override { completed_ = true; }

private:
    std::shared_ptr<Progress> partProgressValue_ = Progress::withTotalUnitCount(kSplitSize);
    std::shared_ptr<Progress> nspProgressValue_ = Progress::withTotalUnitCount(1);
    RunLoopQueue& queue_;
    bool completed_ = false;
};

}  // namespace quorvel::cli
