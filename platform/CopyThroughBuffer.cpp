#include "CopyThroughBuffer.h"

#include "Syscall.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace quorvel {
namespace {

// The most one call holds at once, and the largest single read or write.
constexpr uint64_t kBufferSize = 1 << 20;
// Offsets, lengths and the buffer's address of a direct transfer are multiples of this:
// every common device's logical block divides it.
constexpr uint64_t kDirectAlignment = 4096;

bool isAligned(uint64_t value)
{
    return value % kDirectAlignment == 0;
}
uint64_t roundUp(uint64_t value)
{
    return (value + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
}

struct FreeBuffer {
    void operator()(char* bytes) const { std::free(bytes); }
};

// One buffer per thread, kept between calls: no allocation on the copy's hot path.
char* threadBuffer()
{
    thread_local std::unique_ptr<char, FreeBuffer> buffer(
        static_cast<char*>(std::aligned_alloc(kDirectAlignment, kBufferSize)));
    return buffer.get();
}

// O_DIRECT on one open file for the length of one copy. The flag belongs to the open file,
// which other code reads with buffers of its own (read back, comparisons), so the file's
// own flags come back when the copy ends. A file system without direct transfers refuses
// the flag, and a transfer it refuses (EINVAL) turns it off for the rest of the copy.
class DirectMode {
public:
    explicit DirectMode(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {}
    DirectMode(const DirectMode&) = delete;
    DirectMode& operator=(const DirectMode&) = delete;
    ~DirectMode()
    {
        if (on_)
            (void)::fcntl(fd_, F_SETFL, flags_);
    }

    // Answers whether transfers now go around the cache.
    bool set(bool wanted)
    {
        if (wanted == on_ || flags_ < 0 || (wanted && refused_))
            return on_;
        if (::fcntl(fd_, F_SETFL, wanted ? (flags_ | O_DIRECT) : flags_) == 0)
            on_ = wanted;
        else if (wanted)
            refused_ = true;
        return on_;
    }
    void refuse()
    {
        set(false);
        refused_ = true;
    }

private:
    int fd_;
    int flags_;
    bool on_ = false;
    bool refused_ = false;
};

Error systemError(const char* operation, const std::string& path, int code)
{
    return Error::fromErrno(operation, path, code);
}

// Reads up to `want` bytes at `offset`; 0 only at the end of the file.
Result<uint64_t> readSome(DirectMode& direct, File& in, uint64_t offset, char* buffer,
                          uint64_t want)
{
    if (direct.set(isAligned(offset))) {
        // A direct read moves whole blocks: it may read past the range, never past the end
        // of the file, and only the range's bytes are used.
        const ssize_t got = retryOnInterrupt(
            [&] { return ::pread(in.fd(), buffer, roundUp(want), static_cast<off_t>(offset)); });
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
    const uint64_t wholeBlocks = isAligned(offset) ? length / kDirectAlignment * kDirectAlignment
                                                   : 0;
    while (done < wholeBlocks && direct.set(isAligned(done))) {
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

Result<uint64_t> copyThroughBuffer(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                   uint64_t length)
{
    char* buffer = threadBuffer();
    if (!buffer)
        return systemError("allocate a copy buffer", out.path(), ENOMEM);
    DirectMode directIn(in.fd());
    DirectMode directOut(out.fd());
    uint64_t done = 0;
    while (done < length) {
        const uint64_t want = std::min(length - done, kBufferSize);
        auto got = readSome(directIn, in, inOffset + done, buffer, want);
        if (!got)
            return got.error();
        if (*got == 0)
            return done;
        QUORVEL_TRY(writeAllOf(directOut, out, outOffset + done, buffer, *got));
        done += *got;
    }
    return done;
}

}  // namespace quorvel
