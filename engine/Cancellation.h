#pragma once

#include "JobContext.h"

#include <string>

namespace quorvel {

// A job asked to stop says so with this error, which travels up like any failure until
// the job's own ending turns it into an account of what was left behind.
Error cancellationError(const std::string& path);
bool isCancellation(const Error& error);

// Stops the job with the cancellation error when the user has asked for it.
Status checkCancellation(JobContext& host, const std::string& path);

}  // namespace quorvel
