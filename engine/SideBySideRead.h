#pragma once

#include "JobContext.h"
#include "platform/TaskThread.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quorvel {

// Fills `bytes` from `file` at `offset`, or says why it could not: a file that ends first
// is an error of its own.
Status readExactly(FileSystem& fileSystem, File& file, uint64_t offset, std::span<char> bytes);

// Two files read at once, step by step, the first on a thread of its own: two reads in
// flight keep the disk busier than one after the other. The bytes go into the two halves
// of `buffer`, aligned so that a read around the page cache can fill them, so what is
// compared comes from the medium and memory stays one buffer whatever the length.
class SideBySideRead {
public:
    SideBySideRead(JobContext& context, std::span<char> buffer);

    // False when memory for the buffer ran out.
    bool hasBuffer() const { return !buffer_.empty(); }
    // How much the next step reads of `left` bytes: whole chunks of the context, so that
    // progress steps fall where they would chunk by chunk.
    size_t stepFor(uint64_t left) const;

    struct Step {
        // How each read went; a file that ends within the step is an error of its own.
        Status first;
        Status second;
        std::span<char> firstBytes;
        std::span<char> secondBytes;
        // Where in the step the two first differ; nothing when they are the same.
        std::optional<uint64_t> firstDifference() const;
    };
    // Reads `length` bytes (at most one step) of each file from its offset.
    Step read(File& first, uint64_t firstOffset, File& second, uint64_t secondOffset,
              size_t length);

private:
    FileSystem& fileSystem_;
    std::span<char> buffer_;
    uint64_t transfer_ = 0;
    TaskThread firstReader_;
};

}  // namespace quorvel
