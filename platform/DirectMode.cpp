/*
 * Switches O_DIRECT on a descriptor it does not own by rewriting its status flags, and stops
 * asking once refused.
 */
#include "DirectMode.h"

#include "Ignore.h"

#include <fcntl.h>

namespace quorvel {

DirectMode::~DirectMode()
{
    if (on_)
        ignoreBecause("a descriptor left direct reads and writes correctly, only slower",
                      ::fcntl(fd_, F_SETFL, flags_));
}

bool DirectMode::set(bool wanted)
{
    // A refusal blocks only turning the flag on; turning it off can still be retried.
    if (wanted == on_ || (wanted && refused_))
        return on_;
    if (flags_ < 0 && (flags_ = ::fcntl(fd_, F_GETFL)) < 0) {
        refused_ = true;
        return on_;
    }
    if (::fcntl(fd_, F_SETFL, wanted ? (flags_ | O_DIRECT) : flags_) == 0)
        on_ = wanted;
    else if (wanted)
        refused_ = true;
    return on_;
}

void DirectMode::refuse()
{
    set(false);
    refused_ = true;
}

// 5000 bytes allocate 8192, since aligned_alloc wants a multiple of the alignment; size() still
// answers 5000.
AlignedBuffer::AlignedBuffer(size_t size)
    : bytes_(
          static_cast<char*>(std::aligned_alloc(kDirectAlignment, roundUpToDirectAlignment(size)))),
      size_(size)
{
}

}  // namespace quorvel
