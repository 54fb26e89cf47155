#pragma once

#include "DirectMode.h"
#include "FileSystem.h"
#include "Result.h"
#include "TaskThread.h"
#include "WrittenDigests.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quorvel {

// 11 MiB: a reader ahead over two halves copied fastest, and a job's peak memory stays
// near 15 MiB, where 12 MiB took it to 16 (bench/README.md).
inline constexpr uint64_t kTransferBufferSize = 11 << 20;

// The aligned buffer of kTransferBufferSize a copier moves its transfers through, in two
// halves: while one transfer is written from one half, the next transfer of the same file
// is read around the page cache into the other on a thread of its own, so the disk always
// has a transfer's requests in flight (one large direct read is sent as many requests at
// once). Whole blocks are written around the page cache too: the kernel's buffered writes
// cost four to five times their CPU (bench/README.md). The rest of a transfer,
// and all of it where the file system refuses direct writes, goes through the cache,
// whose write-back PartWriter waits for and drops a few transfers back.
// A read-back shares the same buffer between the two files it compares, or borrows half
// of it (LentTransferHalf), so a job's memory stays at one buffer whatever it does. Used
// from one thread at a time, the one of its owner.
class TransferBuffer {
public:
    TransferBuffer();
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    // The bytes not lent, for a read that is not a copy: whatever was read ahead is then
    // forgotten. Empty when memory ran out.
    std::span<char> bytes();

    // Moves up to `length` bytes from `in` to `out` at the given offsets, half of what is
    // not lent a transfer. Whole blocks at block-aligned offsets are read and written
    // around the page cache (O_DIRECT) where the file system allows it; the rest, and every
    // file system that does not, goes through it.
    // The next half's worth of `in` is read while each transfer is written, and used by
    // the next call that asks for exactly those bytes of the same file, unchanged. Where
    // `digests` is given, each transfer's digest is added to it, taken from the buffer
    // (those of bytes read ahead on the reader's thread, while the writer waits for the
    // disk). Answers the bytes moved: fewer than `length` only when the input ended.
    Result<uint64_t> copy(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                          uint64_t length, WrittenDigests* digests = nullptr);

private:
    friend class LentTransferHalf;

    // A transfer: half of what is not lent, in whole blocks.
    uint64_t halfSize() const;
    char* half(int index) const { return bytes_.data() + index * halfSize(); }
    // Reads the next transfer of `in`, from `offset`, into the half `ahead` on the reader.
    void readAhead(File& in, const FileInfo& input, uint64_t offset, int ahead, bool withDigest);

    AlignedBuffer bytes_;
    // The bytes at the end of the buffer that another thread has the use of.
    uint64_t lent_ = 0;
    // What the half `half` holds: `length` bytes of the file `file` at `offset`, read
    // around the page cache; none when `length` is 0. Written on the reader's thread,
    // read once it has returned.
    struct ReadAhead {
        int half = 0;
        std::optional<FileInfo> file;
        uint64_t offset = 0;
        uint64_t length = 0;
        // The digest of all `length` bytes, where the copy that read them asked for one.
        std::optional<Digest> digest;
    };
    ReadAhead ahead_;
    // Last, so that a read ahead has returned before the bytes it reads into go.
    TaskThread reader_;
};

// The second half of a copier's buffer, lent for as long as this lives to a read-back on
// another thread; empty when the buffer has none or has lent it already. Meanwhile the
// buffer's copies move transfers of a quarter of it, in the first half, so that a job
// reads one part back beside the copy of the next within the memory of one buffer.
// Made and ended on the buffer's thread, between copies; it must not outlive the buffer.
class LentTransferHalf {
public:
    explicit LentTransferHalf(TransferBuffer& buffer);
    LentTransferHalf(const LentTransferHalf&) = delete;
    LentTransferHalf& operator=(const LentTransferHalf&) = delete;
    ~LentTransferHalf();

    std::span<char> bytes() const { return bytes_; }

private:
    TransferBuffer& buffer_;
    std::span<char> bytes_;
};

}  // namespace quorvel
