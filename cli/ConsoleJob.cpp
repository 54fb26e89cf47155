#include "ConsoleJob.h"

#include "Arguments.h"
#include "CancelSignals.h"
#include "JsonLine.h"
#include "ProgressLine.h"
#include "TerminalWidth.h"
#include "engine/JobRunner.h"
#include "engine/OutputLayout.h"
#include "engine/UserMessages.h"
#include "platform/BackgroundThreads.h"
#include "platform/Console.h"
#include "platform/QuotedName.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace quorvel::cli {
namespace {

// Also how long a cancel signal may wait before the job's token hears of it.
constexpr auto kProgressRedrawInterval = std::chrono::milliseconds(250);

// The fields common to a job's events; a path not known yet is left out rather than sent empty.
JsonLine event(const char* kind, const ConsoleJob& job)
{
    JsonLine line;
    line.add("event", kind).add("job", job.name);
    if (!job.file.empty())
        line.add("file", job.file);
    if (!job.folder.empty())
        line.add("folder", job.folder);
    return line;
}

// `status` is 1, or 128 plus the number of the signal that cancelled the job.
int reportFailure(const ConsoleHost& host, const ConsoleJob& job, const std::string& reason,
                  int status)
{
    host.printProblem(reason);
    JsonLine failed = event("failed", job);
    failed.add("message", reason).add("status", int64_t{status});
    const std::vector<std::string> advice = host.outcome() ? adviceAfter(*host.outcome(), job.asked)
                                                           : std::vector<std::string>();
    if (host.output() == OutputMode::account) {
        for (const std::string& line : advice)
            console::printLine(line);
    }
    if (host.outcome() && !host.outcome()->leftBehind.empty())
        failed.add("leftBehind", host.outcome()->leftBehind);
    if (status > 128) {
        const char* abbreviation = ::sigabbrev_np(status - 128);
        failed.add("signal", std::string("SIG") + (abbreviation ? abbreviation : "?"));
    }
    if (!advice.empty() || status > 128)
        failed.add("advice", advice);
    host.printEvent(failed.text());
    return status;
}

int reportEnd(const ConsoleHost& host, const ConsoleJob& job)
{
    const JobOutcome& outcome = *host.outcome();
    if (outcome.end == JobEnd::completed) {
        JsonLine finished = event("finished", job);
        finished.add("message", outcome.message);
        if (outcome.request.verify)
            finished.addFlag("verified", true);
        host.printEvent(finished.text());
        return 0;
    }
    const int signal = receivedCancelSignal();
    return reportFailure(host, job, outcome.message, signal != 0 ? 128 + signal : 1);
}

}  // namespace

int runConsoleJob(const std::shared_ptr<ConsoleHost>& host, const ConsoleJob& job)
{
    // A split a copy tells a part once it has read it back; a join reads back at its end.
    host->describeJob(job.file, job.request.verify && job.request.kind == JobKind::splitACopy);
    host->printEvent(event("start", job).text());
    installCancelSignals();
    {
        CancelSignalsBlocked blockedInWorker;
        auto started = startJob(job.request, host);
        if (!started) {
            const Error error = messages::jobNotStarted(started.error());
            host->showError(error);
            return reportFailure(*host, job, error.localizedDescription(), 1);
        }
    }

    const bool showProgress = host->output() != OutputMode::quiet &&
                              standardErrorTakesProgressLine();
    if (showProgress)
        followTerminalWidth();
    ProgressLine progressLine(host->nspProgressValue(), host->partProgressValue(),
                              job.showPartProgress);
    bool cancelled = false;
    // The outcome is the job's last post: every status operation has run before it.
    while (!host->outcome()) {
        host->runLoop().runPendingFor(kProgressRedrawInterval);
        if (!cancelled && receivedCancelSignal() != 0) {
            host->cancellation().cancel();
            cancelled = true;
        }
        // The job says it is ending before it posts how: once that post has run, and
        // printed the job's last line, the progress line is never drawn again.
        if (showProgress && !host->isEnding())
            progressLine.redraw(host->isSavingToDisk());
    }
    if (showProgress)
        progressLine.clear();
    BackgroundThreads::shared().waitUntilIdle();
    return reportEnd(*host, job);
}

int refuseConsoleJob(const ConsoleHost& host, const ConsoleJob& job, const std::string& problem)
{
    return reportFailure(host, job, problem, 1);
}

std::optional<int> takeFolderOperand(ConsoleHost& host, ConsoleJob& job, const std::string& given)
{
    // The name as typed stands in the event if the folder is refused; the resolved path replaces
    // it below.
    job.folder = given;
    const CheckedPath checked = checkFolderPath(given);
    if (checked.path.empty()) {
        // Wrong usage is told on standard error alone, without a "failed" event; a folder that
        // cannot be opened gets both.
        if (checked.exitStatus == 2) {
            host.printProblem(checked.problem);
            return 2;
        }
        return refuseConsoleJob(host, job, checked.problem);
    }
    job.file = joinedFilePath(checked.path);
    job.folder = checked.path;
    host.printLine(shownName(checked.path));
    return std::nullopt;
}

}  // namespace quorvel::cli
