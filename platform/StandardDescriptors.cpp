#include "StandardDescriptors.h"

#include "Syscall.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace quorvel {

Status openClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Inherited by the programs this one starts, as a standard descriptor is. The
        // descriptors below this one are open, so the new one is this one.
        const int opened = retryOnInterrupt([] { return ::open("/dev/null", O_RDWR); });
        if (opened < 0)
            return Error::fromErrno("open", "/dev/null", errno);
        if (opened != fd) {
            ::close(opened);
            return Error::fromCheck("open", "/dev/null",
                                    "opened as descriptor " + std::to_string(opened) +
                                        " in place of " + std::to_string(fd));
        }
    }
    return {};
}

}  // namespace quorvel
