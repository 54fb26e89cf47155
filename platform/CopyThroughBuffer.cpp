#include "CopyThroughBuffer.h"

#include "DirectMode.h"
#include "Syscall.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace quorvel {
namespace {

Error systemError(const char* operation, const std::string& path, int code)
{
    return Error::fromErrno(operation, path, code);
}

// Reads up to `want` bytes at `offset`; 0 only at the end of the file.
Result<uint64_t> readSome(DirectMode& direct, File& in, uint64_t offset, char* buffer,
                          uint64_t want)
{
    if (direct.set(isDirectAligned(offset))) {
        // A direct read moves whole blocks: it may read past the range, never past the end
        // of the file, and only the range's bytes are used.
        const ssize_t got = retryOnInterrupt([&] {
            return ::pread(in.fd(), buffer, roundUpToDirectAlignment(want),
                           static_cast<off_t>(offset));
        });
        if (got >= 0)
            return std::min(static_cast<uint64_t>(got), want);
        if (errno != EINVAL)
            return systemError("read", in.path(), errno);
        direct.refuse();
    }
    const ssize_t got = retryOnInterrupt(
        [&] { return ::pread(in.fd(), buffer, want, static_cast<off_t>(offset)); });
    if (got < 0)
        return systemError("read", in.path(), errno);
    return static_cast<uint64_t>(got);
}

// Writes all `length` bytes at `offset`: the whole blocks directly, the rest through the cache.
Status writeAllOf(DirectMode& direct, File& out, uint64_t offset, const char* buffer,
                  uint64_t length)
{
    uint64_t done = 0;
    const uint64_t wholeBlocks = isDirectAligned(offset)
                                     ? length / kDirectAlignment * kDirectAlignment
                                     : 0;
    while (done < wholeBlocks && direct.set(isDirectAligned(done))) {
        const ssize_t written = retryOnInterrupt([&] {
            return ::pwrite(out.fd(), buffer + done, wholeBlocks - done,
                            static_cast<off_t>(offset + done));
        });
        if (written > 0) {
            done += static_cast<uint64_t>(written);
            continue;
        }
        if (written == 0)
            return systemError("write", out.path(), ENOSPC);
        if (errno != EINVAL)
            return systemError("write", out.path(), errno);
        direct.refuse();
    }
    direct.set(false);
    if (pwriteAll(out.fd(), buffer + done, static_cast<size_t>(length - done),
                  static_cast<off_t>(offset + done)) != 0)
        return systemError("write", out.path(), errno);
    return {};
}

}  // namespace

std::span<char> threadTransferBuffer()
{
    // Kept between calls: no allocation on the copy's hot path.
    thread_local AlignedBuffer buffer(kTransferBufferSize);
    return {buffer.data(), buffer.size()};
}

Result<uint64_t> copyThroughBuffer(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                   uint64_t length)
{
    const std::span<char> buffer = threadTransferBuffer();
    if (buffer.empty())
        return systemError("allocate a copy buffer", out.path(), ENOMEM);
    DirectMode directIn(in.fd());
    DirectMode directOut(out.fd());
    uint64_t done = 0;
    while (done < length) {
        const uint64_t want = std::min<uint64_t>(length - done, buffer.size());
        auto got = readSome(directIn, in, inOffset + done, buffer.data(), want);
        if (!got)
            return got.error();
        if (*got == 0)
            return done;
        QUORVEL_TRY(writeAllOf(directOut, out, outOffset + done, buffer.data(), *got));
        done += *got;
    }
    return done;
}

}  // namespace quorvel
