/*
 * Moves a range through the kernel in as many calls as it takes, or through the buffer where the
 * kernel is not wanted or refuses before the first byte. Under whereItHelps that choice is kept in
 * inKernel_ for later ranges.
 */
#include "RangeCopier.h"

#include <cerrno>

namespace quorvel {
namespace {

// The kernel cannot copy between these files at all; ENOSPC, EIO and the like are final.
bool kernelRefusesCopy(int code)
{
    return code == EXDEV || code == ENOSYS || code == EINVAL || code == EOPNOTSUPP ||
           code == ENOTSUP;
}

}  // namespace

bool RangeCopier::usesKernelCopy(const File& out)
{
    if (strategy_ != CopyStrategy::whereItHelps)
        return strategy_ == CopyStrategy::inKernel;
    // Asked once: later outputs get the answer given for the first.
    if (!inKernel_)
        inKernel_ = fileSystem_.offloadsCopies(out);
    return *inKernel_;
}

Result<uint64_t> RangeCopier::copy(File& in, uint64_t inOffset, File& out, uint64_t outOffset,
                                   uint64_t length, WrittenDigests* digests)
{
    uint64_t done = 0;
    while (done < length && usesKernelCopy(out)) {
        // One call may move less than asked, so both offsets advance by done; these bytes are not
        // added to digests.
        auto moved = fileSystem_.copyRange(in, inOffset + done, out, outOffset + done,
                                           length - done, CopyPath::inKernel, buffer_, nullptr);
        if (moved && *moved == 0)
            return done;
        if (moved) {
            done += *moved;
            continue;
        }
        // Only before anything was moved: a copy that stopped halfway says why.
        if (done != 0 || !kernelRefusesCopy(moved.error().code()))
            return moved.error();
        // Under inKernel the refusal is not remembered, and the next call tries the kernel again.
        if (strategy_ == CopyStrategy::whereItHelps)
            inKernel_ = false;
        break;
    }
    if (done == length)
        return done;
    auto moved = fileSystem_.copyRange(in, inOffset + done, out, outOffset + done, length - done,
                                       CopyPath::throughBuffer, buffer_, digests);
    if (!moved)
        return moved.error();
    return done + *moved;
}

}  // namespace quorvel
