/*
 * read and write only fill a submission slot and count it in inFlight_; the kernel gets it with
 * submit or next. next takes one completion, in whatever order the requests finish, and counts it
 * off. The tag ties an answer to its request, and a request's buffer must stay valid until that
 * answer arrives.
 */
#include "TransferRing.h"

#include "Syscall.h"

#include <cerrno>
#include <liburing.h>

namespace quorvel {

std::unique_ptr<TransferRing> TransferRing::open(unsigned depth)
{
    auto ring = std::make_unique<io_uring>();
    // A ring that failed to set up is just freed; io_uring_queue_exit is for one that was set up.
    if (io_uring_queue_init(depth, ring.get(), 0) < 0)
        return nullptr;
    return std::unique_ptr<TransferRing>(new TransferRing(std::move(ring)));
}

TransferRing::TransferRing(std::unique_ptr<io_uring> ring) : ring_(std::move(ring))
{
}

TransferRing::~TransferRing()
{
    // Counting starts when a request is queued, so this also covers those not submitted yet: next
    // submits them before it waits.
    while (inFlight_ > 0 && next("")) {
    }
    io_uring_queue_exit(ring_.get());
}

void TransferRing::read(int fd, char* into, uint32_t length, uint64_t offset, uint64_t tag)
{
    // The ring has room for every request the copy keeps in flight: a slot is always free.
    io_uring_sqe* request = io_uring_get_sqe(ring_.get());
    io_uring_prep_read(request, fd, into, length, offset);
    io_uring_sqe_set_data64(request, tag);
    ++inFlight_;
}

void TransferRing::write(int fd, const char* from, uint32_t length, uint64_t offset, uint64_t tag)
{
    io_uring_sqe* request = io_uring_get_sqe(ring_.get());
    io_uring_prep_write(request, fd, from, length, offset);
    io_uring_sqe_set_data64(request, tag);
    ++inFlight_;
}

namespace {

// liburing answers minus the errno; the one retry of EINTR wants -1 and errno.
int withErrno(int result)
{
    if (result >= 0)
        return result;
    errno = -result;
    return -1;
}

}  // namespace

Status TransferRing::submit(const std::string& path)
{
    if (retryOnInterrupt([&] { return withErrno(io_uring_submit(ring_.get())); }) < 0)
        return Error::fromErrno("io_uring_submit", path, errno);
    return {};
}

Result<TransferRing::Answer> TransferRing::next(const std::string& path)
{
    if (retryOnInterrupt([&] { return withErrno(io_uring_submit_and_wait(ring_.get(), 1)); }) < 0)
        return Error::fromErrno("io_uring_enter", path, errno);
    io_uring_cqe* completion = nullptr;
    if (retryOnInterrupt([&] { return withErrno(io_uring_peek_cqe(ring_.get(), &completion)); }) <
        0)
        return Error::fromErrno("io_uring_peek_cqe", path, errno);
    // Copied out before io_uring_cqe_seen, which lets the kernel reuse the entry.
    const Answer answer{io_uring_cqe_get_data64(completion), completion->res};
    io_uring_cqe_seen(ring_.get(), completion);
    --inFlight_;
    return answer;
}

}  // namespace quorvel
