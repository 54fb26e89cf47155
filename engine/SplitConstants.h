#pragma once

#include <cstdint>

namespace quorvel {

// The largest part that fits on a FAT32 volume, rounded down to 64 KiB.
inline constexpr uint64_t kSplitSize = 0xFFFF0000;
// One read and write step; a full part is exactly 131,070 of them.
inline constexpr int64_t kChunkSize = 0x8000;
// The most one read or write of the product moves, a whole number of chunks. One chunk:
// 1 MiB and 128 KiB per call measured slower than 32 KiB beside the file on ext4 (5.37 GB:
// 11.7 s and 8.2-13.8 s against 7.6-8.1 s, split + sync 8.4 s), whatever they save in
// system calls.
inline constexpr int64_t kTransferSize = kChunkSize;

}  // namespace quorvel
