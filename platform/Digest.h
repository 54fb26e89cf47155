#pragma once

#include <cstdint>
#include <span>

namespace quorvel {

// A 128-bit digest of a run of bytes, to tell whether bytes read back from a medium are
// the ones written to it. Not cryptographic: it finds what a failing medium does (bytes
// flipped, lost, shifted or taken from elsewhere), not bytes chosen to collide.
struct Digest {
    uint64_t low = 0;
    uint64_t high = 0;
    bool operator==(const Digest&) const = default;
};

// How many words are summed at once: as many as the processor can (four with AVX2), or
// one at a time, as on a processor without AVX2. Both give the same digest.
enum class DigestLanes { widest, one };

// Fast enough to be taken of every byte a copy moves: about 0.04 s per GiB on one core
// of the bench machine, a tenth of what the disk takes to read the bytes.
Digest digestOf(std::span<const char> bytes, DigestLanes lanes = DigestLanes::widest);

}  // namespace quorvel
