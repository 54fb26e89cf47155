#pragma once

#include <cstdint>

namespace quorvel {

// The largest part that fits on a FAT32 volume, rounded down to 64 KiB.
inline constexpr uint64_t kSplitSize = 0xFFFF0000;
// One read and write step; a full part is exactly 131,070 of them.
inline constexpr int64_t kChunkSize = 0x8000;
// The most one read or write of the product moves, a whole number of chunks. Transfers
// go around the page cache, where each call waits for the disk: 1 MiB keeps it busy with
// the fewest calls (ext4 here, 4.36 GB: 1.7 s to read at 1 MiB, 3.0 s at 128 KiB).
inline constexpr int64_t kTransferSize = 32 * kChunkSize;

}  // namespace quorvel
