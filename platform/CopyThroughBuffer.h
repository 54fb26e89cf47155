#pragma once

#include "File.h"
#include "Result.h"
#include "WrittenDigests.h"

#include <cstdint>
#include <span>

namespace quorvel {

// The one buffer each thread keeps for transfers, in two halves: while one transfer is
// written from one half, the next transfer of the same file is read around the page cache
// into the other on a thread of its own, so the disk always has a transfer's requests in
// flight (one large direct read is sent as many requests at once). The writes go through
// the page cache, whose write-back keeps more in flight than direct writes from a buffer
// this small can; PartWriter waits for and drops them a few transfers back. Through FUSE,
// direct writes are faster, and stay.
// 11 MiB: a reader ahead over two halves copied fastest, and a job's peak memory stays
// near 15 MiB, where 12 MiB took it to 16 (bench/README.md).
inline constexpr uint64_t kTransferBufferSize = 11 << 20;

// The calling thread's aligned buffer of kTransferBufferSize, kept for the thread's life
// (less what it has lent, below); empty when memory ran out. A copy uses it, a read-back
// shares it between the two files it compares (whatever was read ahead is then
// forgotten), so a job's memory stays at one buffer whatever it does.
std::span<char> threadTransferBuffer();

// The second half of the calling thread's buffer, lent for as long as this lives to a
// read-back on another thread; empty when the thread has no buffer. Meanwhile the
// thread's copies move transfers of a quarter of the buffer, in the first half, so that
// a job reads one part back beside the copy of the next within the memory of one buffer.
// Made and ended on the thread whose buffer it lends, between copies.
class LentTransferHalf {
public:
    LentTransferHalf();
    LentTransferHalf(const LentTransferHalf&) = delete;
    LentTransferHalf& operator=(const LentTransferHalf&) = delete;
    ~LentTransferHalf();

    std::span<char> bytes() const { return bytes_; }

private:
    std::span<char> bytes_;
};

// How a copy through the buffer writes: through the page cache, or its whole blocks at
// block-aligned offsets around it where the file system takes them (FileSystem::
// writesAroundTheCache).
enum class BufferWrites { throughTheCache, wholeBlocksAroundTheCache };

// Moves up to `length` bytes from `in` to `out` at the given offsets through the calling
// thread's buffer, half of what it has not lent a transfer. Whole blocks at block-aligned offsets
// are read around the page cache (O_DIRECT) where the file system allows it; the rest, and every
// file system that does not, goes through it; the writes go as `writes` says.
// The next half's worth of `in` is read while each transfer is written, and used by the
// next call that asks for exactly those bytes of the same file, unchanged. Where
// `digests` is given, each transfer's digest is added to it, taken from the buffer (those
// of bytes read ahead on the reader's thread, while the writer waits for the disk).
// Answers the bytes moved: fewer than `length` only when the input ended.
Result<uint64_t> copyThroughBuffer(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                   uint64_t length, BufferWrites writes,
                                   WrittenDigests* digests = nullptr);

}  // namespace quorvel
