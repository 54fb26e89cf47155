/*
 * Builds a job's failure and tells it to the user. The reason is one of three variant
 * alternatives, set at construction; the chained modifiers add a kind, space figures or a leftover
 * path and leave it alone. The runner takes the outcome's message from sentence() and then calls
 * post(), so a new alternative needs a branch in both.
 */
#include "JobFailure.h"

#include "JobHost.h"
#include "StatusPosts.h"
#include "UserMessages.h"

namespace quorvel {

JobFailure JobFailure::status(std::string message, JobEnd kind)
{
    return JobFailure(StatusText{std::move(message)}, kind);
}

JobFailure JobFailure::outputFileFailure(std::string folderPath, std::string fileName)
{
    return JobFailure(OutputFile{std::move(folderPath), std::move(fileName)}, JobEnd::fileSystem);
}

JobFailure JobFailure::because(JobEnd kind) &&
{
    kind_ = kind;
    // Inside a && method *this is still an lvalue, so without the move the whole failure would be
    // copied.
    return std::move(*this);
}

JobFailure JobFailure::withSpace(SpaceShortfall space) &&
{
    space_ = std::move(space);
    return std::move(*this);
}

JobFailure JobFailure::leaving(std::string path) &&
{
    leftBehind_ = std::move(path);
    return std::move(*this);
}

std::string JobFailure::sentence() const
{
    if (const auto* error = std::get_if<Error>(&failure_))
        return error->localizedDescription();
    if (const auto* text = std::get_if<StatusText>(&failure_))
        return text->message;
    const auto& file = std::get<OutputFile>(failure_);
    return messages::outputFileFailure(file.folderPath, file.fileName);
}

// Kind, space and leftover path are not posted; they reach the host in the job's outcome.
void JobFailure::post(const std::shared_ptr<JobHost>& host) const
{
    if (const auto* error = std::get_if<Error>(&failure_))
        postError(host, *error);
    else if (const auto* text = std::get_if<StatusText>(&failure_))
        postStatus(host, text->message);
    else if (const auto* file = std::get_if<OutputFile>(&failure_))
        postOutputFileFailure(host, file->folderPath, file->fileName);
}

}  // namespace quorvel
