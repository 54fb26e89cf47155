/*
 * Builds a sparse image, formats it as XFS with reflinks and loop-mounts it. The first step that
 * fails leaves a reason in place of a mount, so callers check problem() before using path().
 */
#include "XfsVolume.h"

#include "Files.h"

#include <cstdlib>
#include <sys/mount.h>
#include <unistd.h>

namespace quorvel::test {

XfsVolume::XfsVolume(uint64_t size)
{
    if (::geteuid() != 0) {
        problem_ = "not running as root";
        return;
    }
    image_ = work_ / "xfs.img";
    mountPoint_ = work_ / "mnt";
    makeSparseFile(image_, size, {});
    const std::string mkfs = "mkfs.xfs -q -f -m reflink=1 '" + image_ + "' >/dev/null 2>&1";
    if (std::system(mkfs.c_str()) != 0) {
        problem_ = "mkfs.xfs failed or is missing";
        return;
    }
    const std::string mount = "mkdir -p '" + mountPoint_ + "' && mount -o loop '" + image_ + "' '" +
                              mountPoint_ + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
        problem_ = "could not loop-mount the image";
        return;
    }
    mounted_ = true;
}

XfsVolume::~XfsVolume()
{
    // Runs before the work_ member is destroyed. The lazy detach succeeds even while files on the
    // volume are open.
    if (mounted_)
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

}  // namespace quorvel::test
