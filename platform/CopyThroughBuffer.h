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
// flight (one large direct read is sent as many requests at once). Split a copy of
// 5.37 GB on a shared disk, bench/shapes.sh, medians of 5 paired rounds: 1 MiB read then
// written 28.4 s, 12 MiB read then written 20.5 s, a reader ahead of the writer over
// 3 × 4 MiB 13.5 s, over 2 × 6 MiB 9.2 s (0.43 × 1 MiB, faster in 5 of 5). 11 MiB keeps a
// job's peak memory at 15.0-15.2 MiB with the shared libraries' pages; at 12 MiB
// it reached 16.1 MiB.
//
// The writes go through the page cache: the kernel's write-back keeps far more in flight
// than direct writes from a buffer this small can, and the writer of a job waits for and drops
// what it wrote a few transfers back (PartWriter), so the cache never holds more than
// that. The same bench, 3 paired rounds: direct reads ahead and writes through the cache,
// 4 transfers of 6 MiB behind, 6.80 s against 14.19 s with direct writes (0.54 ×, faster
// in 3 of 3) and 0.93 × fio's fastest direct read alone + write alone; reading through the
// cache as well was level (6.05 s). The kernel's buffered writes cost more CPU: 0.59 s per
// GiB against 0.10. Direct writes into parts given their length first, three at once
// from a 12 MiB buffer, were 1.41 × as long in 3 paired rounds of bench/bench.sh (0.18 s of
// CPU per GiB): held to the memory of one small buffer, they cannot keep as much in
// flight as the cache does. Through FUSE, direct writes are faster, and stay.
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
