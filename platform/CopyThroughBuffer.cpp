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

// Writes all `length` bytes at `offset`; with `direct`, the whole blocks around the cache
// where the file system takes them.
Status writeAllOf(DirectMode* direct, File& out, uint64_t offset, const char* buffer,
                  uint64_t length)
{
    uint64_t done = 0;
    const uint64_t wholeBlocks = direct && isDirectAligned(offset)
                                     ? length / kDirectAlignment * kDirectAlignment
                                     : 0;
    while (done < wholeBlocks && direct->set(isDirectAligned(done))) {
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
        direct->refuse();
    }
    if (direct)
        direct->set(false);
    if (pwriteAll(out.fd(), buffer + done, static_cast<size_t>(length - done),
                  static_cast<off_t>(offset + done)) != 0)
        return systemError("write", out.path(), errno).on(CopySide::target);
    return {};
}

// The thread's buffer, in two halves: the transfer being written, and the next one of the
// same file, read meanwhile on a thread of its own.
struct TransferBuffer {
    TransferBuffer() : bytes(kTransferBufferSize) {}

    // A transfer: half of what is not lent, in whole blocks.
    uint64_t halfSize() const
    {
        return (kTransferBufferSize - lent) / 2 / kDirectAlignment * kDirectAlignment;
    }
    char* half(int index) const { return bytes.data() + index * halfSize(); }

    AlignedBuffer bytes;
    // The bytes at the end of the buffer that another thread has the use of.
    uint64_t lent = 0;
    TaskThread reader;
    // What the half `aheadHalf` holds: `aheadLength` bytes of the file `aheadFile` at
    // `aheadOffset`, read around the page cache; none when `aheadLength` is 0.
    int aheadHalf = 0;
    std::optional<FileInfo> aheadFile;
    uint64_t aheadOffset = 0;
    uint64_t aheadLength = 0;
    // The digest of all `aheadLength` bytes, where the copy that read them asked for one.
    std::optional<Digest> aheadDigest;
};

TransferBuffer& thisThreadsBuffer()
{
    // Kept between calls: no allocation on the copy's hot path.
    thread_local TransferBuffer buffer;
    return buffer;
}

// Waits for the read ahead, if any, before the files it reads can be closed.
struct ReadAheadWait {
    ~ReadAheadWait() { reader.wait(); }
    TaskThread& reader;
};

}  // namespace

std::span<char> threadTransferBuffer()
{
    TransferBuffer& buffer = thisThreadsBuffer();
    // Whoever takes the buffer writes over the bytes read ahead.
    buffer.aheadLength = 0;
    if (!buffer.bytes.data())
        return {};
    return {buffer.bytes.data(), buffer.bytes.size() - buffer.lent};
}

// The copy's transfers while the half is lent, a quarter of the buffer, are what a read-back
// reads into each half of the lent half: their digests must fit it exactly.
static_assert(kTransferBufferSize / 4 % kDirectAlignment == 0);

LentTransferHalf::LentTransferHalf()
{
    TransferBuffer& buffer = thisThreadsBuffer();
    if (!buffer.bytes.data() || buffer.lent != 0)
        return;
    // The halves move: what was read ahead may lie in the half now lent.
    buffer.aheadLength = 0;
    buffer.lent = kTransferBufferSize / 2;
    bytes_ = {buffer.bytes.data() + kTransferBufferSize - buffer.lent, buffer.lent};
}

LentTransferHalf::~LentTransferHalf()
{
    if (bytes_.empty())
        return;
    TransferBuffer& buffer = thisThreadsBuffer();
    buffer.aheadLength = 0;
    buffer.lent = 0;
}

Result<uint64_t> copyThroughBuffer(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                   uint64_t length, BufferWrites writes, WrittenDigests* digests)
{
    TransferBuffer& buffer = thisThreadsBuffer();
    if (!buffer.bytes.data())
        return systemError("allocate a copy buffer", out.path(), ENOMEM);
    const uint64_t half = buffer.halfSize();
    const std::optional<FileInfo> input = asItStands(in);
    DirectMode directIn(in.fd());
    std::optional<DirectMode> directOut;
    if (writes == BufferWrites::wholeBlocksAroundTheCache)
        directOut.emplace(out.fd());
    ReadAheadWait waitForReader{buffer.reader};
    uint64_t done = 0;
    while (done < length) {
        const uint64_t want = std::min(length - done, half);
        const uint64_t offset = inOffset + done;
        int current = 1 - buffer.aheadHalf;
        uint64_t got = 0;
        std::optional<Digest> digest;
        if (buffer.aheadLength >= want && input && buffer.aheadFile &&
            buffer.aheadFile->standsAs(*input) && buffer.aheadOffset == offset) {
            current = buffer.aheadHalf;
            got = want;
            if (buffer.aheadLength == want)
                digest = buffer.aheadDigest;
        } else {
            auto read = readSome(directIn, in, offset, buffer.half(current), want);
            if (!read)
                return read.error();
            got = *read;
        }
        buffer.aheadLength = 0;
        if (got == 0)
            return done;
        // The next transfer of the same file is read while this one is written: a copy
        // moves on where the last transfer ended. What it reads is used only by a transfer
        // that asks for exactly those bytes.
        const uint64_t next = offset + got;
        if (got == want && input && isDirectAligned(next) && directIn.set(true)) {
            buffer.reader.submit([&buffer, &in, input, next, half, ahead = 1 - current,
                                  withDigest = digests != nullptr] {
                const ssize_t read = retryOnInterrupt([&] {
                    return ::pread(in.fd(), buffer.half(ahead), half, static_cast<off_t>(next));
                });
                buffer.aheadHalf = ahead;
                buffer.aheadFile = input;
                buffer.aheadOffset = next;
                buffer.aheadLength = read > 0 ? static_cast<uint64_t>(read) : 0;
                buffer.aheadDigest.reset();
                if (withDigest && buffer.aheadLength > 0)
                    buffer.aheadDigest = digestOf({buffer.half(ahead), buffer.aheadLength});
            });
        }
        if (digests && !digest)
            digest = digestOf({buffer.half(current), got});
        auto written = writeAllOf(directOut ? &*directOut : nullptr, out, outOffset + done,
                                  buffer.half(current), got);
        buffer.reader.wait();
        if (!written) {
            buffer.aheadLength = 0;
            return written.error();
        }
        if (digests)
            digests->add(outOffset + done, got, *digest);
        done += got;
    }
    return done;
}

}  // namespace quorvel
