#pragma once

#include "platform/CopyThroughBuffer.h"

#include <cstdint>

namespace quorvel {

// The largest part that fits on a FAT32 volume, rounded down to 64 KiB.
inline constexpr uint64_t kSplitSize = 0xFFFF0000;
// One read and write step; a full part is exactly 131,070 of them.
inline constexpr int64_t kChunkSize = 0x8000;
// The most one read or write of the product moves, a whole number of chunks: a transfer
// fills half the buffer that is read into around the page cache, while the next one is
// read into the other half (see platform/CopyThroughBuffer.h).
inline constexpr int64_t kTransferSize = static_cast<int64_t>(kTransferBufferSize / 2);
static_assert(kTransferSize % kChunkSize == 0);

}  // namespace quorvel
