#pragma once

#include <string>

namespace quorvel {

// Owns one open file descriptor and the path it was opened at. Move-only; the
// destructor closes a descriptor that was not closed explicitly, which only happens on
// an error path: the success path closes through FileSystem::close and checks it.
class File {
public:
    File() = default;
    File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Gives up ownership of the descriptor, for a close that reports its result.
    int release();
    // The file was renamed: the descriptor stays, the path it is known by changes.
    void setPath(std::string path) { path_ = std::move(path); }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace quorvel
