#pragma once

#include "JobHost.h"

#include <memory>
#include <string>
#include <variant>

namespace quorvel {

// Why a job ended without completing, and so how the user is told: most failures as an
// error (description printed, sentence shown), a few as a plain status text, and a part
// that could not be created in the words of the output-file failure.
class JobFailure {
public:
    // Implicit: a failure that the engine has worded is shown as an error.
    JobFailure(Error error) : failure_(std::move(error)) {}
    static JobFailure status(std::string message);
    static JobFailure outputFileFailure(std::string folderPath, std::string fileName);

    // The one post with which a job that failed ends.
    void post(const std::shared_ptr<JobHost>& host) const;

    // The error behind the failure, where it came from one.
    const Error* error() const { return std::get_if<Error>(&failure_); }

private:
    struct StatusText {
        std::string message;
    };
    struct OutputFile {
        std::string folderPath;
        std::string fileName;
    };
    explicit JobFailure(std::variant<Error, StatusText, OutputFile> failure)
        : failure_(std::move(failure))
    {
    }

    std::variant<Error, StatusText, OutputFile> failure_;
};

template <class T>
using JobResult = Result<T, JobFailure>;
using JobStatus = Result<void, JobFailure>;

// Runs the body of a job and posts how it ended: the completion, or its one failure.
void finishJob(const std::shared_ptr<JobHost>& host, const JobStatus& ended);
// The same for a join, whose completion names where the file now is.
void finishJoinJob(const std::shared_ptr<JobHost>& host, const JobStatus& ended,
                   const std::string& filePath);

}  // namespace quorvel
