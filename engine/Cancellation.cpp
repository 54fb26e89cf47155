/*
 * Turns the host's cancellation flag into an ordinary error that carries a path, so a loop can
 * poll it between steps.
 */
#include "Cancellation.h"

namespace quorvel {

Error cancellationError(const std::string& path)
{
    return Error::cancelled(path);
}

bool isCancellation(const Error& error)
{
    return error.isCancellation();
}

Status checkCancellation(JobContext& host, const std::string& path)
{
    if (host.cancellation().isCancelled())
        return cancellationError(path);
    return {};
}

}  // namespace quorvel
