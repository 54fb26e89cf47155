#include "CopyThroughBuffer.h"

#include "DirectMode.h"
#include "FileSystem.h"
#include "Syscall.h"
#include "TaskThread.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unistd.h>

namespace quorvel {
namespace {

Error systemError(const char* operation, const std::string& path, int code)
{
    return Error::fromErrno(operation, path, code);
}

// Which file an open descriptor reads, and as it stood: bytes read ahead are never taken
// for those of another file that got the same descriptor number, nor for a file that
// was written or cut since they were read. None when it cannot be told: then nothing is
// read ahead.
std::optional<FileInfo> asItStands(const File& file)
{
    Result<FileInfo> info = posixFileSystem().infoOf(file);
    if (!info)
        return std::nullopt;
    return *info;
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
            return systemError("read", in.path(), errno).on(CopySide::source);
        direct.refuse();
    }
    const ssize_t got = retryOnInterrupt(
        [&] { return ::pread(in.fd(), buffer, want, static_cast<off_t>(offset)); });
    if (got < 0)
        return systemError("read", in.path(), errno).on(CopySide::source);
    return static_cast<uint64_t>(got);
}

// Writes all `length` bytes at `offset`, the whole blocks around the cache where the file
// system takes them.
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
            return systemError("write", out.path(), ENOSPC).on(CopySide::target);
        if (errno != EINVAL)
            return systemError("write", out.path(), errno).on(CopySide::target);
        direct.refuse();
    }
    if (done == length)
        return {};
    direct.set(false);
    if (pwriteAll(out.fd(), buffer + done, static_cast<size_t>(length - done),
                  static_cast<off_t>(offset + done)) != 0)
        return systemError("write", out.path(), errno).on(CopySide::target);
    return {};
}

// Waits for the read ahead, if any, before the files it reads can be closed.
struct ReadAheadWait {
    ~ReadAheadWait() { reader.wait(); }
    TaskThread& reader;
};

}  // namespace

// Allocated once for the copier's life: no allocation on the copy's hot path.
TransferBuffer::TransferBuffer() : bytes_(kTransferBufferSize)
{
}

std::span<char> TransferBuffer::bytes()
{
    // Whoever takes the buffer writes over the bytes read ahead.
    ahead_.length = 0;
    if (!bytes_.data())
        return {};
    return {bytes_.data(), bytes_.size() - lent_};
}

uint64_t TransferBuffer::halfSize() const
{
    return (kTransferBufferSize - lent_) / 2 / kDirectAlignment * kDirectAlignment;
}

// The copy's transfers while the half is lent, a quarter of the buffer, are what a read-back
// reads into each half of the lent half: their digests must fit it exactly.
static_assert(kTransferBufferSize / 4 % kDirectAlignment == 0);

LentTransferHalf::LentTransferHalf(TransferBuffer& buffer) : buffer_(buffer)
{
    if (!buffer_.bytes_.data() || buffer_.lent_ != 0)
        return;
    // The halves move: what was read ahead may lie in the half now lent.
    buffer_.ahead_.length = 0;
    buffer_.lent_ = kTransferBufferSize / 2;
    bytes_ = {buffer_.bytes_.data() + kTransferBufferSize - buffer_.lent_, buffer_.lent_};
}

LentTransferHalf::~LentTransferHalf()
{
    if (bytes_.empty())
        return;
    buffer_.ahead_.length = 0;
    buffer_.lent_ = 0;
}

void TransferBuffer::readAhead(File& in, const FileInfo& input, uint64_t offset, int ahead,
                               bool withDigest)
{
    const uint64_t half = halfSize();
    reader_.submit([this, &in, input, offset, half, ahead, withDigest] {
        const ssize_t read = retryOnInterrupt(
            [&] { return ::pread(in.fd(), this->half(ahead), half, static_cast<off_t>(offset)); });
        ahead_.half = ahead;
        ahead_.file = input;
        ahead_.offset = offset;
        ahead_.length = read > 0 ? static_cast<uint64_t>(read) : 0;
        ahead_.digest.reset();
        if (withDigest && ahead_.length > 0)
            ahead_.digest = digestOf({this->half(ahead), ahead_.length});
    });
}

Result<uint64_t> TransferBuffer::copy(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                      uint64_t length, WrittenDigests* digests)
{
    if (!bytes_.data())
        return systemError("allocate a copy buffer", out.path(), ENOMEM);
    const uint64_t half = halfSize();
    const std::optional<FileInfo> input = asItStands(in);
    DirectMode directIn(in.fd());
    DirectMode directOut(out.fd());
    ReadAheadWait waitForReader{reader_};
    uint64_t done = 0;
    while (done < length) {
        const uint64_t want = std::min(length - done, half);
        const uint64_t offset = inOffset + done;
        int current = 1 - ahead_.half;
        uint64_t got = 0;
        std::optional<Digest> digest;
        if (ahead_.length >= want && input && ahead_.file && ahead_.file->standsAs(*input) &&
            ahead_.offset == offset) {
            current = ahead_.half;
            got = want;
            if (ahead_.length == want)
                digest = ahead_.digest;
        } else {
            auto read = readSome(directIn, in, offset, this->half(current), want);
            if (!read)
                return read.error();
            got = *read;
        }
        ahead_.length = 0;
        if (got == 0)
            return done;
        // The next transfer of the same file is read while this one is written: a copy
        // moves on where the last transfer ended. What it reads is used only by a transfer
        // that asks for exactly those bytes.
        const uint64_t next = offset + got;
        if (got == want && input && isDirectAligned(next) && directIn.set(true))
            readAhead(in, *input, next, 1 - current, digests != nullptr);
        if (digests && !digest)
            digest = digestOf({this->half(current), got});
        auto written = writeAllOf(directOut, out, outOffset + done, this->half(current), got);
        reader_.wait();
        if (!written) {
            ahead_.length = 0;
            return written.error();
        }
        if (digests)
            digests->add(outOffset + done, got, *digest);
        done += got;
    }
    return done;
}

}  // namespace quorvel
