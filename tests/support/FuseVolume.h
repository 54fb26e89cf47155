#pragma once

#include "TempDir.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace quorvel::test {

// The volumes cards and disks are mounted as through FUSE on a desktop.
enum class FuseKind {
    fat32,   // mkfs.vfat -F 32, fusefat -o rw+
    exfat,   // mkfs.exfat on a loop device, mount.exfat-fuse
    ext4,    // mkfs.ext4, fuse2fs
    bindfs,  // a folder of the test's, through bindfs
    // A FAT32 image through fusefat, shown through bindfs: a layer whose kind tells
    // nothing of the volume beneath.
    bindfsOverFat32,
};

// A small volume on a sparse image in a folder of its own (under `under`, else the tests'
// folder), mounted through FUSE for one test and unmounted after it, also when the test
// fails. Needs root, /dev/fuse and the kind's Debian packages; problem() says which is
// missing.
class FuseVolume {
public:
    FuseVolume(FuseKind kind, uint64_t size, const std::string& under = "");
    ~FuseVolume();
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;

    const std::string& problem() const { return problem_; }
    // The mount point.
    const std::string& path() const { return mountPoint_; }
    // The image, or for a folder the folder underneath the mount.
    const std::string& image() const { return image_; }
    // Kills the daemon that serves the mount, as a crash would, and waits until it has
    // ended: only then has the kernel cut the mount off, and every call fails alike.
    void killDaemon();
    // Stops the daemon (SIGSTOP) until resumeDaemon(): every call on the volume waits
    // meanwhile, so that a program using it is held where it is, however fast the machine.
    // The test sees its files in image() meanwhile, for a folder.
    void pauseDaemon();
    void resumeDaemon();
    // Unmounts and waits for the daemon to have written everything out, so that the image
    // can be checked or read with other tools.
    void unmount();
    // fsck.vfat -n or fsck.exfat -n of the unmounted image: empty when it is clean, else
    // what the check said.
    std::string checkImage();

private:
    FuseKind kind_;
    TempDir work_;
    std::string image_;
    std::string mountPoint_;
    std::string loopDevice_;
    // The mount beneath the layer, and its daemon, for bindfsOverFat32.
    std::string beneath_;
    pid_t beneathDaemon_ = 0;
    std::string problem_;
    pid_t daemon_ = 0;
    bool mounted_ = false;
};

}  // namespace quorvel::test

#define SKIP_UNLESS_FUSE_MOUNTED(volume)                                                           \
    if (!(volume).problem().empty())                                                               \
    GTEST_SKIP() << "needs a FUSE-mounted volume: " << (volume).problem()
