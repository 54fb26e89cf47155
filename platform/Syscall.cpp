#include "Syscall.h"

#include <unistd.h>

namespace quorvel {

int writeAll(int fd, const void* data, size_t length)
{
    auto bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t written = retryOnInterrupt([&] { return ::write(fd, bytes, length); });
        if (written < 0)
            return -1;
        if (written == 0) {
            errno = ENOSPC;
            return -1;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return 0;
}

int pwriteAll(int fd, const void* data, size_t length, off_t offset)
{
    auto bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t written = retryOnInterrupt([&] { return ::pwrite(fd, bytes, length, offset); });
        if (written < 0)
            return -1;
        if (written == 0) {
            errno = ENOSPC;
            return -1;
        }
        bytes += written;
        offset += written;
        length -= static_cast<size_t>(written);
    }
    return 0;
}

}  // namespace quorvel
