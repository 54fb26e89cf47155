#pragma once

#include <cstdint>

namespace quorvel {

// The largest part that fits on a FAT32 volume, rounded down to 64 KiB.
inline constexpr uint64_t kSplitSize = 0xFFFF0000;
// One read and write step; a full part is exactly 131,070 of them.
inline constexpr int64_t kChunkSize = 0x8000;

}  // namespace quorvel
