/*
 * Makes a file system in a sparse image and mounts it through a loop device, using shell commands.
 * Each step that fails leaves its reason in problem_ and ends the constructor without throwing, so
 * a test can skip. mounted_ is set only after the last step and decides whether detach() has
 * anything to undo.
 */
#include "LoopVolume.h"

#include "Files.h"

#include <cstdlib>
#include <sys/mount.h>
#include <unistd.h>

namespace quorvel::test {

LoopVolume::LoopVolume(const std::string& type, uint64_t size, const std::string& mkfsOptions,
                       const std::string& mountOptions)
{
    if (::geteuid() != 0) {
        problem_ = "not running as root";
        return;
    }
    image_ = work_ / (type + ".img");
    mountPoint_ = work_ / "mnt";
    makeSparseFile(image_, size, {});
    const std::string mkfs = "mkfs." + type + " " + mkfsOptions + " '" + image_ +
                             "' >/dev/null 2>&1";
    if (std::system(mkfs.c_str()) != 0) {
        problem_ = "mkfs." + type + " failed or is missing";
        return;
    }
    const std::string options = mountOptions.empty() ? "loop" : "loop," + mountOptions;
    const std::string mount = "mkdir -p '" + mountPoint_ + "' && mount -o " + options + " '" +
                              image_ + "' '" + mountPoint_ + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
        problem_ = "could not loop-mount the image";
        return;
    }
    mounted_ = true;
}

LoopVolume::~LoopVolume()
{
    // This runs before the members are destroyed, so the mount is off the path when work_ removes
    // its folder.
    detach();
}

void LoopVolume::detach()
{
    if (mounted_)
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    // Cleared so that the destructor does nothing more after a test has called detach() itself.
    mounted_ = false;
}

LoopVolume xfsVolume(uint64_t size)
{
    return LoopVolume("xfs", size, "-q -f -m reflink=1");
}

}  // namespace quorvel::test
