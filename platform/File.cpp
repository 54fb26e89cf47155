#include "File.h"

#include <unistd.h>
#include <utility>

namespace quorvel {

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File()
{
    // Only error paths get here with an open descriptor; their failure is already reported.
    if (fd_ >= 0)
        ::close(fd_);
}

int File::release()
{
    return std::exchange(fd_, -1);
}

}  // namespace quorvel
