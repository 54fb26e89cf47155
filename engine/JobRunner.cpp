#include "JobRunner.h"

#include "JobDescription.h"
#include "JobHost.h"
#include "OutputLayout.h"
#include "StatusPosts.h"
#include "platform/BackgroundThreads.h"

#include <cerrno>

namespace quorvel {
namespace {

// What the job left, read as the front ends would read it from the disk now.
JobOutcome outcomeOf(const JobRequest& request, const JobStatus& ended, JobHost& host)
{
    JobOutcome outcome;
    outcome.request = request;
    outcome.end = ended ? JobEnd::completed : ended.error().kind();
    const JobDescription& job = describe(request.kind);
    outcome.message = ended ? std::string(job.completedMessage) : ended.error().sentence();
    if (!ended) {
        outcome.space = ended.error().space();
        outcome.leftBehind = ended.error().leftBehind();
    }
    if (!job.takesFolder) {
        outcome.filePath = request.path;
        outcome.folderPath = splitFolderOf(request);
    } else {
        outcome.filePath = joinedFileOf(request);
        outcome.folderPath = request.path;
    }
    FileSystem& fileSystem = host.fileSystem();
    // What a FUSE driver that died, or a device that went, answers.
    const auto gone = [](const Error& error) {
        return error.code() == ENOTCONN || error.code() == ENODEV || error.code() == ECONNABORTED;
    };
    // A join's file in a folder the user chose may lie on another volume than the folder
    // of parts, whose reach volumeGone tells.
    const bool fileBesideFolder = !job.takesFolder || request.destination.empty();
    if (const Result<FileInfo> file = fileSystem.infoAt(outcome.filePath))
        outcome.fileIsThere = file->kind == ItemKind::regularFile;
    else if (fileBesideFolder)
        outcome.volumeGone = gone(file.error());
    if (Result<SplitFolder> folder = readSplitFolder(fileSystem, outcome.folderPath,
                                                     host.splitSize());
        folder && folder->isSplitFolder())
        outcome.folderLeft = std::move(*folder);
    else if (!folder)
        outcome.volumeGone = outcome.volumeGone || gone(folder.error());
    const bool whereItWas = job.takesFolder ? outcome.folderLeft.has_value() : outcome.fileIsThere;
    outcome.changedNothing = !ended && whereItWas && host.bytesWritten() == 0;
    return outcome;
}

// Runs the job in the run the host has begun last.
void runInBegunRun(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    const JobDescription& job = describe(request.kind);
    const JobStatus ended = job.run(request, host);
    JobOutcome outcome = outcomeOf(request, ended, *host);
    host->ending();
    if (!ended) {
        ended.error().post(host);
    } else {
        switch (job.completedAs) {
        case CompletedAs::split: postSplitCompleted(host); break;
        case CompletedAs::join: postJoinCompleted(host, outcome.filePath); break;
        case CompletedAs::message: postStatus(host, job.completedMessage); break;
        }
    }
    // Last: every status operation of the job has run when the outcome arrives.
    host->mainQueue().post([host, outcome = std::move(outcome)] { host->jobEnded(outcome); });
}

// A new run, begun on the host. Its maker holds it until the job has ended, whatever run
// the host begins meanwhile.
std::shared_ptr<JobRun> begunRun(JobHost& host)
{
    auto run = std::make_shared<JobRun>();
    host.beginRun(run);
    return run;
}

}  // namespace

void runJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    const std::shared_ptr<JobRun> run = begunRun(*host);
    runInBegunRun(request, host);
}

Status startJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    return BackgroundThreads::shared().submit(
        [run = begunRun(*host), request, host] { runInBegunRun(request, host); });
}

}  // namespace quorvel
