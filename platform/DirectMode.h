#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quorvel {

// Offsets, lengths and buffer addresses of a transfer around the page cache (O_DIRECT)
// are multiples of this: every common device's logical block divides it.
inline constexpr uint64_t kDirectAlignment = 4096;

inline bool isDirectAligned(uint64_t value)
{
    return value % kDirectAlignment == 0;
}
inline uint64_t roundUpToDirectAlignment(uint64_t value)
{
    return (value + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
}

// O_DIRECT on one open file for as long as this lives. The flag belongs to the open file,
// which other code reads with buffers of its own, so the file's own flags come back at
// the end. A file system without direct transfers refuses the flag; a transfer it refuses
// (EINVAL) is for refuse(), which turns it off for good. No system call is made until
// the flag is first wanted.
class DirectMode {
public:
    explicit DirectMode(int fd) : fd_(fd) {}
    DirectMode(const DirectMode&) = delete;
    DirectMode& operator=(const DirectMode&) = delete;
    ~DirectMode();

    // Answers whether transfers now go around the cache.
    bool set(bool wanted);
    bool on() const { return on_; }
    void refuse();

private:
    int fd_;
    // The file's own flags, once read.
    int flags_ = -1;
    bool on_ = false;
    bool refused_ = false;
};

// A buffer whose address suits a direct transfer; empty when memory ran out.
class AlignedBuffer {
public:
    explicit AlignedBuffer(size_t size);
    char* data() const { return bytes_.get(); }
    size_t size() const { return bytes_ ? size_ : 0; }

private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<char, Free> bytes_;
    size_t size_;
};

}  // namespace quorvel
