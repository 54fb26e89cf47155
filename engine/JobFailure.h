#pragma once

#include "Job.h"
#include "platform/Error.h"
#include "platform/Result.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quorvel {

class JobHost;

// Why a job ended without completing, and so how the user is told: most failures as an
// error (description printed, sentence shown), a few as a plain status text, and a part
// that could not be created in the words of the output-file failure.
class JobFailure {
public:
    // Implicit: a failure that the engine has worded is shown as an error; a cancellation
    // travels so until the job tells what it left.
    JobFailure(Error error)
        : failure_(std::move(error)),
          kind_(std::get<Error>(failure_).isCancellation() ? JobEnd::cancelled : JobEnd::fileSystem)
    {
    }
    // A refusal told as a plain status text; `kind` says why, when a front end acts on it.
    static JobFailure status(std::string message, JobEnd kind = JobEnd::refused);
    static JobFailure outputFileFailure(std::string folderPath, std::string fileName);
    // The same failure, known now to come from `kind`.
    JobFailure because(JobEnd kind) &&;
    // The same refusal, with the figures of the room it lacked.
    JobFailure withSpace(SpaceShortfall space) &&;
    const std::optional<SpaceShortfall>& space() const { return space_; }
    // The same failure, which left `path` behind: what the job wrote and could not remove.
    JobFailure leaving(std::string path) &&;
    const std::string& leftBehind() const { return leftBehind_; }

    // The one post with which a job that failed ends.
    void post(const std::shared_ptr<JobHost>& host) const;
    // The text that post shows on the status line.
    std::string sentence() const;
    JobEnd kind() const { return kind_; }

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
    JobFailure(std::variant<Error, StatusText, OutputFile> failure, JobEnd kind)
        : failure_(std::move(failure)), kind_(kind)
    {
    }

    std::variant<Error, StatusText, OutputFile> failure_;
    JobEnd kind_;
    std::optional<SpaceShortfall> space_;
    std::string leftBehind_;
};

template <class T>
using JobResult = Result<T, JobFailure>;
using JobStatus = Result<void, JobFailure>;

}  // namespace quorvel
