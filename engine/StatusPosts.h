#pragma once

#include "JobHost.h"

#include <memory>
#include <string>

namespace quorvel {

// A job reports only by posting; each post keeps the host alive until it has run.
void postStatus(const std::shared_ptr<JobHost>& host, std::string message);
void postError(const std::shared_ptr<JobHost>& host, Error error);
void postOutputFileFailure(const std::shared_ptr<JobHost>& host, std::string folderPath,
                           std::string fileName);
void postWritingPart(const std::shared_ptr<JobHost>& host, int64_t partNumber,
                     int64_t numberOfParts);
void postSplitCompleted(const std::shared_ptr<JobHost>& host);
void postJoinCompleted(const std::shared_ptr<JobHost>& host, std::string filePath);

}  // namespace quorvel
