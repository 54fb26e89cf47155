#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

namespace quorvel {

// The one place where EINTR is retried: every system call that can be interrupted goes
// through here.
template <class Call>
auto retryOnInterrupt(Call call)
{
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}

// Writes every byte or fails with errno set; a write that makes no progress counts as
// ENOSPC. Answers 0 on success, -1 on failure.
int writeAll(int fd, const void* data, size_t length);
// The same at a file offset, leaving the file position alone.
int pwriteAll(int fd, const void* data, size_t length, off_t offset);

}  // namespace quorvel
