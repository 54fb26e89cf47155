#pragma once

#include <cstdint>

namespace quorvel {

// The largest part that fits on a FAT32 volume, rounded down to 64 KiB.
inline constexpr uint64_t kSplitSize = 0xFFFF0000;
// One read and write step; a full part is exactly 131,070 of them.
inline constexpr int64_t kChunkSize = 0x8000;
// The most one read or write of the product moves: 32 chunks. Progress still steps by
// the chunk; the fewer, larger calls keep the copy at the disk's pace.
inline constexpr int64_t kTransferSize = 0x100000;

}  // namespace quorvel
