#include "ConsoleJob.h"

#include "CancelSignals.h"
#include "ProgressLine.h"
#include "engine/UserMessages.h"
#include "platform/BackgroundQueue.h"

#include <atomic>
#include <chrono>
#include <unistd.h>

namespace quorvel::cli {
namespace {

// Also how long a cancel signal may wait before the job's token hears of it.
constexpr auto kProgressRedrawInterval = std::chrono::milliseconds(250);

}  // namespace

int runConsoleJob(const std::shared_ptr<ConsoleHost>& host, const ConsoleJob& job)
{
    installCancelSignals();
    std::atomic<bool> jobReturned = false;
    {
        CancelSignalsBlocked blockedInWorker;
        auto started = BackgroundQueue::shared().submit([host, run = job.run, &jobReturned] {
            run(host);
            // Posted last, so every status operation of the job has run when it does.
            host->mainQueue().post([&jobReturned] { jobReturned = true; });
        });
        if (!started) {
            host->showError(messages::jobNotStarted(started.error()));
            return 1;
        }
    }

    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    ProgressLine progressLine(host->nspProgressValue(), host->partProgressValue(),
                              job.showPartProgress);
    bool cancelled = false;
    while (!jobReturned) {
        host->runLoop().runPendingFor(kProgressRedrawInterval);
        if (!cancelled && receivedCancelSignal() != 0) {
            host->cancellation().cancel();
            cancelled = true;
        }
        if (showProgress && !jobReturned)
            progressLine.redraw();
    }
    if (showProgress)
        progressLine.clear();
    BackgroundQueue::shared().waitUntilIdle();

    if (host->completed())
        return 0;
    if (const int signal = receivedCancelSignal(); signal != 0) {
        for (const std::string& line : job.afterCancel())
            host->printLine(line);
        return 128 + signal;
    }
    return 1;
}

}  // namespace quorvel::cli
