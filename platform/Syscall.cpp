/*
 * Both writers share one loop that steps past what each call wrote; when it answers -1, earlier
 * bytes may already be in the file.
 */
#include "Syscall.h"

#include <unistd.h>

namespace quorvel {

namespace {

// Calls `writeSome(bytes, length, done)` until every byte is written; a call that writes
// nothing counts as ENOSPC.
template <class WriteSome>
int writeFully(const void* data, size_t length, WriteSome writeSome)
{
    auto bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < length;) {
        ssize_t written = retryOnInterrupt(
            [&] { return writeSome(bytes + done, length - done, done); });
        if (written < 0)
            return -1;
        // Left alone, a zero would repeat the same call, perhaps for ever, and errno would say
        // nothing about it.
        if (written == 0) {
            errno = ENOSPC;
            return -1;
        }
        done += static_cast<size_t>(written);
    }
    return 0;
}

}  // namespace

int writeAll(int fd, const void* data, size_t length)
{
    return writeFully(data, length, [fd](const char* bytes, size_t count, size_t) {
        return ::write(fd, bytes, count);
    });
}

int pwriteAll(int fd, const void* data, size_t length, off_t offset)
{
    // The base offset stays fixed and done moves it: from 4096, with 1000 bytes written, the next
    // call continues at 5096.
    return writeFully(data, length, [fd, offset](const char* bytes, size_t count, size_t done) {
        return ::pwrite(fd, bytes, count, offset + static_cast<off_t>(done));
    });
}

}  // namespace quorvel
