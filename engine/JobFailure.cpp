#include "JobFailure.h"

#include "StatusPosts.h"

namespace quorvel {

JobFailure JobFailure::status(std::string message)
{
    return JobFailure(StatusText{std::move(message)});
}

JobFailure JobFailure::outputFileFailure(std::string folderPath, std::string fileName)
{
    return JobFailure(OutputFile{std::move(folderPath), std::move(fileName)});
}

void JobFailure::post(const std::shared_ptr<JobHost>& host) const
{
    if (const auto* error = std::get_if<Error>(&failure_))
        postError(host, *error);
    else if (const auto* text = std::get_if<StatusText>(&failure_))
        postStatus(host, text->message);
    else if (const auto* file = std::get_if<OutputFile>(&failure_))
        postOutputFileFailure(host, file->folderPath, file->fileName);
}

void finishJob(const std::shared_ptr<JobHost>& host, const JobStatus& ended)
{
    host->ending();
    if (ended)
        postSplitCompleted(host);
    else
        ended.error().post(host);
}

void finishJoinJob(const std::shared_ptr<JobHost>& host, const JobStatus& ended,
                   const std::string& filePath)
{
    host->ending();
    if (ended)
        postJoinCompleted(host, filePath);
    else
        ended.error().post(host);
}

}  // namespace quorvel
