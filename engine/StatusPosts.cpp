/*
 * Turns a job's reports into closures on the host's main queue, where the matching show method of
 * the host then runs. Texts and errors come in by value and move into the closure, so it refers to
 * nothing of the caller's once the post function has returned.
 */
#include "StatusPosts.h"

namespace quorvel {

void postStatus(const std::shared_ptr<JobHost>& host, std::string message)
{
    host->mainQueue().post([host, message = std::move(message)] { host->showStatus(message); });
}

void postError(const std::shared_ptr<JobHost>& host, Error error)
{
    host->mainQueue().post([host, error = std::move(error)] { host->showError(error); });
}

void postOutputFileFailure(const std::shared_ptr<JobHost>& host, std::string folderPath,
                           std::string fileName)
{
    // Both names must be owned by the closure: it may run after the job's own strings are gone.
    host->mainQueue().post(
        [host, folderPath = std::move(folderPath), fileName = std::move(fileName)] {
            host->showOutputFileFailure(folderPath, fileName);
        });
}

void postWritingPart(const std::shared_ptr<JobHost>& host, int64_t partNumber,
                     int64_t numberOfParts)
{
    host->mainQueue().post(
        [host, partNumber, numberOfParts] { host->showWritingPart(partNumber, numberOfParts); });
}

void postSplitCompleted(const std::shared_ptr<JobHost>& host)
{
    host->mainQueue().post([host] { host->showSplitCompleted(); });
}

void postJoinCompleted(const std::shared_ptr<JobHost>& host, std::string filePath)
{
    host->mainQueue().post(
        [host, filePath = std::move(filePath)] { host->showJoinCompleted(filePath); });
}

}  // namespace quorvel
