#include "CopyThroughBuffer.h"

#include "DirectMode.h"
#include "Syscall.h"
#include "TaskThread.h"
#include "TransferRing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

Error systemError(const char* operation, const std::string& path, int code)
{
    return Error::fromErrno(operation, path, code);
}

// Which file an open descriptor reads, and as it stood: bytes read ahead are never taken
// for those of another file that got the same descriptor number, nor for a file that
// was written or cut since they were read.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    bool known() const { return inode != 0; }
    bool operator==(const FileIdentity&) const = default;
};

int64_t nanoseconds(const struct timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity identityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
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
            return systemError("write", out.path(), ENOSPC).on(CopySide::target);
        if (errno != EINVAL)
            return systemError("write", out.path(), errno).on(CopySide::target);
        direct.refuse();
    }
    direct.set(false);
    if (pwriteAll(out.fd(), buffer + done, static_cast<size_t>(length - done),
                  static_cast<off_t>(offset + done)) != 0)
        return systemError("write", out.path(), errno).on(CopySide::target);
    return {};
}

constexpr uint64_t kHalf = kTransferBufferSize / 2;
// Where io_uring is there, each half is read and written in requests of this size, all in
// flight at once, and the half of the transfer before is read into again as soon as its
// requests are written. bench/shapes.sh, 5.37 GB, 3 paired rounds on a shared disk, with
// a transfer's writes waiting for the transfer before as here: requests of 2 MiB 16.2,
// 15.6, 13.6 s; of 1 MiB 18.9, 17.9 s; the two halves read and written whole 17.2, 15.1 s.
constexpr uint64_t kRequestSize = 2 << 20;
constexpr size_t kRequestsPerHalf = kHalf / kRequestSize;
static_assert(kHalf % kRequestSize == 0 && kRequestSize % kDirectAlignment == 0);

// What one half holds, or is being read into, in the ring's way: `length` bytes of `file`
// from `offset`, asked for request by request.
struct HalfContents {
    // A request's answer: the bytes read, minus the errno, or one of these.
    static constexpr int64_t kNotAsked = INT64_MIN;
    static constexpr int64_t kInFlight = INT64_MIN + 1;

    FileIdentity file;
    uint64_t offset = 0;
    uint64_t length = 0;
    std::array<int64_t, kRequestsPerHalf> got{};

    size_t requests() const
    {
        return static_cast<size_t>((length + kRequestSize - 1) / kRequestSize);
    }
    uint32_t asked(size_t request) const
    {
        return static_cast<uint32_t>(std::min(kRequestSize, length - request * kRequestSize));
    }
    bool inFlight() const
    {
        return std::any_of(got.begin(), got.end(), [](int64_t g) { return g == kInFlight; });
    }
    void aim(const FileIdentity& of, uint64_t from, uint64_t bytes)
    {
        file = of;
        offset = from;
        length = bytes;
        got.fill(kNotAsked);
    }
    void clear() { aim({}, 0, 0); }
};

// A request's tag: which half, which request, and whether it writes.
constexpr uint64_t kWriteTag = 1u << 16;
uint64_t tagOf(int half, size_t request)
{
    return static_cast<uint64_t>(half) << 8 | request;
}

// The thread's buffer, in two halves: the transfer being written, and the next one of the
// same file, read meanwhile (through io_uring where the kernel has it, else on a thread of
// its own).
struct TransferBuffer {
    TransferBuffer() : bytes(kTransferBufferSize), ring(TransferRing::open(2 * kRequestsPerHalf)) {}

    char* half(int index) const { return bytes.data() + index * kHalf; }

    AlignedBuffer bytes;
    TaskThread reader;
    // What the half `aheadHalf` holds: `aheadLength` bytes of the file `aheadFile` at
    // `aheadOffset`, read around the page cache; none when `aheadLength` is 0.
    int aheadHalf = 0;
    FileIdentity aheadFile;
    uint64_t aheadOffset = 0;
    uint64_t aheadLength = 0;
    // The digest of all `aheadLength` bytes, where the copy that read them asked for one.
    std::optional<Digest> aheadDigest;
    // The ring's own account of the halves.
    std::array<HalfContents, 2> halves;
    // Last, so that it goes first: it waits for the requests that read into `bytes`.
    std::unique_ptr<TransferRing> ring;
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

// Records the answer of a read; answers anything else as it came.
std::optional<TransferRing::Answer> recordRead(TransferBuffer& buffer,
                                               const TransferRing::Answer& answer)
{
    if (answer.tag & kWriteTag)
        return answer;
    buffer.halves[answer.tag >> 8 & 1].got[answer.tag & 0xFF] = answer.result;
    return std::nullopt;
}

// Waits until no read of the half `half` (or of either, for -1) is in flight; a failure
// names `path`.
Status settle(TransferBuffer& buffer, int half, const std::string& path)
{
    auto busy = [&] {
        return half < 0 ? buffer.ring->inFlight() > 0 : buffer.halves[half].inFlight();
    };
    while (busy()) {
        auto answer = buffer.ring->next(path);
        if (!answer)
            return answer.error();
        recordRead(buffer, *answer);
    }
    return {};
}

// Waits for every read in flight and forgets what the halves hold.
Status forgetHalves(TransferBuffer& buffer, const std::string& path)
{
    if (!buffer.ring)
        return {};
    QUORVEL_TRY(settle(buffer, -1, path));
    buffer.halves[0].clear();
    buffer.halves[1].clear();
    return {};
}

void askFor(TransferBuffer& buffer, int half, size_t request, int fd)
{
    HalfContents& contents = buffer.halves[half];
    if (request >= contents.requests() || contents.got[request] != HalfContents::kNotAsked)
        return;
    contents.got[request] = HalfContents::kInFlight;
    buffer.ring->read(fd, buffer.half(half) + request * kRequestSize, contents.asked(request),
                      contents.offset + request * kRequestSize, tagOf(half, request));
}

void askForAll(TransferBuffer& buffer, int half, int fd)
{
    for (size_t request = 0; request < kRequestsPerHalf; ++request)
        askFor(buffer, half, request, fd);
}

// Moves one transfer, `want` bytes at most, through the ring: every request of it read
// and written as soon as it can be, the next transfer read meanwhile, and the one after
// it into this transfer's requests as they are written. Answers the bytes moved (fewer
// only where the input ended), or none where a request was answered other than in full:
// the caller then moves the transfer the slower way, which says what went wrong.
Result<std::optional<uint64_t>> transferThroughRing(TransferBuffer& buffer, File& in,
                                                    const FileIdentity& input, uint64_t offset,
                                                    uint64_t want, File& out, uint64_t outOffset,
                                                    DirectMode& directOut, Digest* digest)
{
    using Moved = std::optional<uint64_t>;
    TransferRing& ring = *buffer.ring;
    const auto size = static_cast<uint64_t>(input.size);
    if (offset >= size)
        return Moved(0);
    const uint64_t needed = std::min(roundUpToDirectAlignment(want),
                                     roundUpToDirectAlignment(size - offset));
    int current = -1;
    for (int half : {0, 1}) {
        const HalfContents& contents = buffer.halves[half];
        if (contents.file == input && contents.offset == offset && contents.length >= needed)
            current = half;
    }
    if (current < 0) {
        QUORVEL_TRY(settle(buffer, -1, out.path()));
        current = 0;
        buffer.halves[0].aim(input, offset, needed);
        buffer.halves[1].clear();
    }
    HalfContents& here = buffer.halves[current];
    char* const bytes = buffer.half(current);
    askForAll(buffer, current, in.fd());
    // The next transfer is read while this one is written.
    const int other = 1 - current;
    HalfContents& ahead = buffer.halves[other];
    const uint64_t next = offset + want;
    const bool readOn = isDirectAligned(next) && next < size;
    if (!(readOn && ahead.file == input && ahead.offset == next)) {
        QUORVEL_TRY(settle(buffer, other, out.path()));
        ahead.clear();
        if (readOn)
            ahead.aim(input, next, std::min(kHalf, roundUpToDirectAlignment(size - next)));
    }
    askForAll(buffer, other, in.fd());
    // And the one after it, into this half's requests as they are written, where the next
    // transfer is a whole half.
    const uint64_t afterNext = next + kHalf;
    const bool readFurther = readOn && ahead.length == kHalf && afterNext < size;

    const size_t requests = static_cast<size_t>((want + kRequestSize - 1) / kRequestSize);
    std::array<uint32_t, kRequestsPerHalf> writing{};
    std::array<bool, kRequestsPerHalf> written{};
    size_t nextToWrite = 0;
    size_t writesInFlight = 0;
    uint64_t moved = 0;
    uint64_t tailAt = 0;
    bool ended = false;
    bool whole = true;
    bool digested = digest == nullptr;
    bool reaimed = false;
    for (;;) {
        // Every request read so far goes to be written, in order.
        while (whole && !ended && nextToWrite < requests &&
               here.got[nextToWrite] != HalfContents::kInFlight) {
            // Past what the half was asked for lies the end of the file.
            if (nextToWrite >= here.requests()) {
                ended = true;
                break;
            }
            const size_t request = nextToWrite++;
            const int64_t got = here.got[request];
            const uint64_t at = request * kRequestSize;
            const uint64_t share = std::min(kRequestSize, want - at);
            // Short only where the file ends.
            if (got < 0 || (static_cast<uint64_t>(got) < here.asked(request) &&
                            offset + at + static_cast<uint64_t>(got) < size)) {
                whole = false;
                break;
            }
            const uint64_t usable = std::min(static_cast<uint64_t>(got), share);
            const uint64_t blocks = usable / kDirectAlignment * kDirectAlignment;
            written[request] = blocks == 0;
            if (blocks > 0) {
                writing[request] = static_cast<uint32_t>(blocks);
                ring.write(out.fd(), bytes + at, writing[request], outOffset + at,
                           tagOf(current, request) | kWriteTag);
                ++writesInFlight;
            }
            // What is left of a last request that ends inside a block goes through the cache.
            tailAt = at + blocks;
            moved += usable;
            ended = usable < share;
        }
        const bool allRead = whole && (ended || nextToWrite == requests);
        if (allRead && !digested) {
            *digest = digestOf({bytes, moved});
            digested = true;
        }
        // Once nothing reads into this half, the transfer after the next one may.
        if (allRead && digested && !reaimed && !here.inFlight()) {
            reaimed = true;
            here.clear();
            if (readFurther && !ended) {
                here.aim(input, afterNext,
                         std::min(kHalf, roundUpToDirectAlignment(size - afterNext)));
                for (size_t request = 0; request < kRequestsPerHalf; ++request)
                    if (request >= requests || written[request])
                        askFor(buffer, current, request, in.fd());
            }
        }
        if ((allRead || !whole) && writesInFlight == 0)
            break;
        auto answer = ring.next(out.path());
        if (!answer)
            return answer.error();
        const auto wrote = recordRead(buffer, *answer);
        if (!wrote)
            continue;
        const size_t request = wrote->tag & 0xFF;
        --writesInFlight;
        if (wrote->result != static_cast<int64_t>(writing[request])) {
            whole = false;
            continue;
        }
        written[request] = true;
        if (reaimed)
            askFor(buffer, current, request, in.fd());
    }
    if (!whole) {
        // Whatever is still in flight ends before the buffer is used another way.
        QUORVEL_TRY(forgetHalves(buffer, out.path()));
        return Moved();
    }
    // Handed to the kernel before the descriptors may be closed.
    QUORVEL_TRY(ring.submit(out.path()));
    if (moved > tailAt)
        QUORVEL_TRY(writeAllOf(directOut, out, outOffset + tailAt, bytes + tailAt, moved - tailAt));
    return Moved(moved);
}

}  // namespace

std::span<char> threadTransferBuffer()
{
    TransferBuffer& buffer = thisThreadsBuffer();
    // Whoever takes the buffer writes over the bytes read ahead.
    buffer.aheadLength = 0;
    if (!forgetHalves(buffer, ""))
        return {};
    return {buffer.bytes.data(), buffer.bytes.size()};
}

namespace {

// Moves up to `length` bytes the way there is when no ring is: a transfer read on a
// thread of its own while the one before is written.
Result<uint64_t> copyThroughHalves(TransferBuffer& buffer, File& in, const FileIdentity& input,
                                   uint64_t inOffset, File& out, uint64_t outOffset,
                                   uint64_t length, DirectMode& directIn, DirectMode& directOut,
                                   WrittenDigests* digests)
{
    ReadAheadWait waitForReader{buffer.reader};
    uint64_t done = 0;
    while (done < length) {
        const uint64_t want = std::min(length - done, kHalf);
        const uint64_t offset = inOffset + done;
        int current = 1 - buffer.aheadHalf;
        uint64_t got = 0;
        std::optional<Digest> digest;
        if (buffer.aheadLength >= want && buffer.aheadFile == input &&
            buffer.aheadOffset == offset && input.known()) {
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
        if (got == want && input.known() && isDirectAligned(next) && directIn.set(true)) {
            buffer.reader.submit([&buffer, &in, input, next, ahead = 1 - current,
                                  withDigest = digests != nullptr] {
                const ssize_t read = retryOnInterrupt([&] {
                    return ::pread(in.fd(), buffer.half(ahead), kHalf, static_cast<off_t>(next));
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
        auto written = writeAllOf(directOut, out, outOffset + done, buffer.half(current), got);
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

}  // namespace

Result<uint64_t> copyThroughBuffer(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                   uint64_t length, WrittenDigests* digests)
{
    TransferBuffer& buffer = thisThreadsBuffer();
    if (!buffer.bytes.data())
        return systemError("allocate a copy buffer", out.path(), ENOMEM);
    const FileIdentity input = identityOf(in.fd());
    DirectMode directIn(in.fd());
    DirectMode directOut(out.fd());
    uint64_t done = 0;
    if (buffer.ring && input.known()) {
        // What the other way read ahead is read over.
        buffer.aheadLength = 0;
        // Whole blocks at block offsets, both ways around the page cache.
        while (done < length && isDirectAligned(inOffset + done) &&
               isDirectAligned(outOffset + done) && directIn.set(true) && directOut.set(true)) {
            const uint64_t want = std::min(length - done, kHalf);
            Digest digest;
            auto moved = transferThroughRing(buffer, in, input, inOffset + done, want, out,
                                             outOffset + done, directOut,
                                             digests ? &digest : nullptr);
            if (!moved)
                return moved.error();
            if (!*moved)
                break;
            if (digests)
                digests->add(outOffset + done, **moved, digest);
            done += **moved;
            if (**moved < want)
                return done;
        }
        if (done == length)
            return done;
    }
    QUORVEL_TRY(forgetHalves(buffer, out.path()));
    auto rest = copyThroughHalves(buffer, in, input, inOffset + done, out, outOffset + done,
                                  length - done, directIn, directOut, digests);
    if (!rest)
        return rest.error();
    return done + *rest;
}

}  // namespace quorvel
