#include "DirectMode.h"

#include <fcntl.h>

namespace quorvel {

DirectMode::DirectMode(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL))
{
}

DirectMode::~DirectMode()
{
    if (on_)
        (void)::fcntl(fd_, F_SETFL, flags_);
}

bool DirectMode::set(bool wanted)
{
    if (wanted == on_ || flags_ < 0 || (wanted && refused_))
        return on_;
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

AlignedBuffer::AlignedBuffer(size_t size)
    : bytes_(static_cast<char*>(std::aligned_alloc(
          kDirectAlignment, (size + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment))),
      size_(size)
{
}

}  // namespace quorvel
