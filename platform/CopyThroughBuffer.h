#pragma once

#include "File.h"
#include "Result.h"

#include <cstdint>
#include <span>

namespace quorvel {

// The most one read or write around the page cache moves, and the size of the one
// buffer each thread keeps for it. One large direct read or write keeps many requests in
// flight (the kernel sends its pieces at once), and every run switches the disk between
// reading and writing once. This disk does not overlap the two: fio moved less with a
// reader and a writer at once than with each alone in turn, and a reader thread ahead of
// the writer gained nothing over one buffer of the same memory. Split a copy of 5.37 GB
// on a shared disk, bench/shapes.sh, medians of 3 rounds: 1 MiB runs 30.1 s, 4 MiB 26.7 s,
// 8 MiB 25.9 s, 16 MiB 19.8 s; a reader thread over 2 × 4 MiB 28.8 s (1.11 × 8 MiB runs),
// over 3 × 4 MiB 21.1 s (1.00 × 16 MiB runs). 12 MiB is the most that keeps a job's
// memory under 16 MiB.
inline constexpr uint64_t kTransferBufferSize = 12 << 20;

// The calling thread's aligned buffer of kTransferBufferSize, kept for the thread's life;
// empty when memory ran out. A copy uses it whole, a read-back shares it between the two
// files it compares, so a job's memory stays at one buffer whatever it does.
std::span<char> threadTransferBuffer();

// Moves up to `length` bytes from `in` to `out` at the given offsets through the calling
// thread's buffer. Whole blocks at block-aligned offsets go around the page cache
// (O_DIRECT) where the file system allows it; the rest, and every file system that does
// not, goes through it. Answers the bytes moved: fewer than `length` only when the input
// ended.
Result<uint64_t> copyThroughBuffer(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                   uint64_t length);

}  // namespace quorvel
