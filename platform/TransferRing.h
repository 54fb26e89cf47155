#pragma once

#include "Result.h"

#include <cstdint>
#include <memory>
#include <string>

struct io_uring;

namespace quorvel {

// Reads and writes handed to the kernel together (io_uring), so that several of each are
// in flight at once instead of one per thread. Each request is answered later, under the
// tag it was queued with, with what pread or pwrite would have answered: the bytes moved,
// or minus the errno.
class TransferRing {
public:
    struct Answer {
        uint64_t tag = 0;
        int64_t result = 0;
    };

    // Room for `depth` requests in flight. Empty where the kernel has no io_uring or
    // refuses it to this process (ENOSYS, EPERM under seccomp or
    // kernel.io_uring_disabled, ENOMEM under a small locked-memory limit).
    static std::unique_ptr<TransferRing> open(unsigned depth);
    TransferRing(const TransferRing&) = delete;
    TransferRing& operator=(const TransferRing&) = delete;
    // Waits for every request still in flight: the kernel writes into their buffers.
    ~TransferRing();

    void read(int fd, char* into, uint32_t length, uint64_t offset, uint64_t tag);
    void write(int fd, const char* from, uint32_t length, uint64_t offset, uint64_t tag);
    // Hands what was queued to the kernel, so that the descriptors may be closed. A
    // failure names `path`.
    Status submit(const std::string& path);
    // Hands over what was queued and waits for the next answer; none may be awaited when
    // nothing is in flight. A failure names `path`.
    Result<Answer> next(const std::string& path);
    unsigned inFlight() const { return inFlight_; }

private:
    explicit TransferRing(std::unique_ptr<io_uring> ring);

    std::unique_ptr<io_uring> ring_;
    unsigned inFlight_ = 0;
};

}  // namespace quorvel
