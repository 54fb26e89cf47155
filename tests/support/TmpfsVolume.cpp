/*
 * Mounts a tmpfs over the temporary folder, and detaches it before that folder's own destructor
 * runs.
 */
#include "TmpfsVolume.h"

#include <sys/mount.h>

namespace quorvel::test {

TmpfsVolume::TmpfsVolume(const std::string& options)
    : mounted_(::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0)
{
}

TmpfsVolume::~TmpfsVolume()
{
    if (mounted_)
        ::umount2(dir_.path().c_str(), MNT_DETACH);
}

}  // namespace quorvel::test
