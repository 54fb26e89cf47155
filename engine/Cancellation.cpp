#include "Cancellation.h"

#include <cerrno>

namespace quorvel {
namespace {

constexpr const char* kCancelOperation = "cancel";

}  // namespace

Error cancellationError(const std::string& path)
{
    return Error::fromErrno(kCancelOperation, path, ECANCELED);
}

bool isCancellation(const Error& error)
{
    return error.code() == ECANCELED && error.operation() == kCancelOperation;
}

Status checkCancellation(JobHost& host, const std::string& path)
{
    if (host.cancellation().isCancelled())
        return cancellationError(path);
    return {};
}

}  // namespace quorvel
