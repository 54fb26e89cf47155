#pragma once

#include "File.h"
#include "Result.h"

#include <cstdint>

namespace quorvel {

// Moves up to `length` bytes from `in` to `out` at the given offsets through one buffer of
// the calling thread. Whole blocks at block-aligned offsets go around the page cache
// (O_DIRECT) where the file system allows it; the rest, and every file system that does
// not, goes through it. Answers the bytes moved: fewer than `length` only when the input
// ended.
Result<uint64_t> copyThroughBuffer(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                   uint64_t length);

}  // namespace quorvel
