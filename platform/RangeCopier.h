#pragma once

#include "CopyThroughBuffer.h"
#include "FileSystem.h"

#include <cstdint>
#include <optional>

namespace quorvel {

// How ranges are moved between files: through the kernel's in-kernel copy where the file
// system offloads it, or always one way (for tests of each path).
enum class CopyStrategy { whereItHelps, inKernel, readWrite };

// Moves ranges from one file to another for one job, choosing the way: in the kernel
// where the output's file system does that better, through its buffer elsewhere, and
// through the buffer from then on once the kernel refuses a copy before it moved anything.
class RangeCopier {
public:
    explicit RangeCopier(FileSystem& fileSystem, CopyStrategy strategy = CopyStrategy::whereItHelps)
        : fileSystem_(fileSystem), strategy_(strategy)
    {
    }

    // Moves up to `length` bytes from `in` to `out` at the given offsets. Answers the bytes
    // moved: fewer than `length` only when the input ended. What goes through the buffer
    // is added to `digests`, when given.
    Result<uint64_t> copy(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                          uint64_t length, WrittenDigests* digests = nullptr);

    // The buffer the copies go through, for a read-back of what they wrote: it uses the
    // same memory, or borrows half of it (LentTransferHalf).
    TransferBuffer& buffer() { return buffer_; }

private:
    bool usesKernelCopy(const File& out);

    FileSystem& fileSystem_;
    CopyStrategy strategy_;
    // Whether the in-kernel copy is worth it for this job's output, decided at the first
    // copy and turned off for good when the kernel refuses it.
    std::optional<bool> inKernel_;
    TransferBuffer buffer_;
};

}  // namespace quorvel
