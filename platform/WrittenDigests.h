#pragma once

#include "Digest.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel {

// One transfer a copy wrote: where its bytes went in the output, and their digest, taken
// from the buffer they were written from.
struct DigestedRun {
    uint64_t offset = 0;
    uint64_t length = 0;
    Digest digest;
};

// The digests of what a copy wrote into one file, transfer by transfer, so that reading
// it back needs only the file itself: the input need not be read again to compare. About
// 32 bytes per transfer of 5.5 MiB, 6 KiB per GiB.
class WrittenDigests {
public:
    void add(uint64_t offset, uint64_t length, Digest digest);
    // The runs that together hold exactly the bytes [offset, offset + length), in order;
    // none when any byte of it was moved without a digest (in the kernel, or shared).
    std::span<const DigestedRun> covering(uint64_t offset, uint64_t length) const;
    // Every run so far, in order.
    std::span<const DigestedRun> runs() const { return runs_; }
    void clear() { runs_.clear(); }

private:
    std::vector<DigestedRun> runs_;
};

}  // namespace quorvel
