#include "Job.h"

#include "Jobs.h"
#include "Messages.h"
#include "OutputLayout.h"
#include "StatusPosts.h"
#include "UserMessages.h"

#include <cerrno>

namespace quorvel {
namespace {

JobStatus runBody(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    switch (request.kind) {
    case JobKind::splitACopy: return splitACopyJob(request, host);
    case JobKind::splitInPlace: return splitInPlaceJob(request, host);
    case JobKind::resumeSplit: return resumeSplitJob(request, host);
    case JobKind::joinACopy: return joinACopyJob(request, host);
    case JobKind::joinInPlace: return joinInPlaceJob(request, host);
    case JobKind::compare: return compareJob(request, host);
    }
    return messages::jobNotStarted(Error::fromErrno("run", request.path, EINVAL));
}

bool splits(JobKind kind)
{
    return kind == JobKind::splitACopy || kind == JobKind::splitInPlace;
}

JobEnd endOf(FailureKind kind)
{
    switch (kind) {
    case FailureKind::none: return JobEnd::completed;
    case FailureKind::refused:
    case FailureKind::lowSpace:
    case FailureKind::stoppedJobInTheWay: return JobEnd::refused;
    case FailureKind::cancel: return JobEnd::cancelled;
    case FailureKind::fileSystem:
    case FailureKind::destination:
    case FailureKind::barrierFailed:
    case FailureKind::partsDiffer: return JobEnd::failed;
    }
    return JobEnd::failed;
}

// What the job left, read as the front ends would read it from the disk now.
JobOutcome outcomeOf(const JobRequest& request, const JobStatus& ended, JobHost& host)
{
    JobOutcome outcome;
    outcome.request = request;
    outcome.failure = ended ? FailureKind::none : ended.error().kind();
    outcome.end = endOf(outcome.failure);
    if (ended) {
        outcome.message = request.kind == JobKind::compare       ? messages::kPartsMatch
                          : splits(request.kind)                 ? messages::kSplitCompleted
                          : request.kind == JobKind::resumeSplit ? messages::kSplitCompleted
                                                                 : messages::kJoinCompleted;
    } else {
        outcome.message = ended.error().sentence();
    }
    if (splits(request.kind)) {
        outcome.filePath = request.path;
        outcome.folderPath = request.destination.empty()
                                 ? outputFolderPath(request.path)
                                 : outputFolderPathIn(request.destination, request.path);
    } else {
        outcome.filePath = joinedFilePath(request.path);
        outcome.folderPath = request.path;
    }
    FileSystem& fileSystem = host.fileSystem();
    if (const Result<FileInfo> file = fileSystem.infoAt(outcome.filePath))
        outcome.fileIsThere = file->kind == ItemKind::regularFile;
    if (Result<SplitFolder> folder = readSplitFolder(fileSystem, outcome.folderPath,
                                                     host.splitSize());
        folder && folder->isSplitFolder())
        outcome.folderLeft = std::move(*folder);
    return outcome;
}

}  // namespace

void runJob(const JobRequest& request, const std::shared_ptr<JobHost>& host)
{
    const JobStatus ended = runBody(request, host);
    JobOutcome outcome = outcomeOf(request, ended, *host);
    host->ending();
    if (!ended)
        ended.error().post(host);
    else if (request.kind == JobKind::compare)
        postStatus(host, messages::kPartsMatch);
    else if (splits(request.kind) || request.kind == JobKind::resumeSplit)
        postSplitCompleted(host);
    else
        postJoinCompleted(host, outcome.filePath);
    // Last: every status operation of the job has run when the outcome arrives.
    host->mainQueue().post([host, outcome = std::move(outcome)] { host->jobEnded(outcome); });
}

}  // namespace quorvel
