#pragma once

#include "File.h"
#include "Result.h"

#include <cstdint>
#include <span>

namespace quorvel {

// The most one read or write around the page cache moves, and the size of the one
// buffer each thread keeps for it. This disk does not overlap reads and writes (both at
// once moved less than the two in series), but a read gains from requests in flight,
// which one large read gives: the kernel splits it into requests of the device's largest
// size, all sent at once. See bench/shapes.sh.
inline constexpr uint64_t kTransferBufferSize = 8 << 20;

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
