#pragma once

#include "TempDir.h"

#include <cstdint>
#include <string>

namespace quorvel::test {

// A small file system on a sparse image, loop-mounted for one test and lazily unmounted
// after it. Needs root and the type's mkfs; problem() says why there is none.
class LoopVolume {
public:
    // `mkfsOptions` go to mkfs.TYPE, `mountOptions` (e.g. "ro") to mount -o loop,….
    LoopVolume(const std::string& type, uint64_t size, const std::string& mkfsOptions,
               const std::string& mountOptions = "");
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    const std::string& problem() const { return problem_; }
    const std::string& path() const { return mountPoint_; }
    // Detaches the mount at once, as a card pulled out would: its path is an empty folder
    // again, while what is open on it stays usable until closed.
    void detach();

private:
    TempDir work_;
    std::string image_;
    std::string mountPoint_;
    std::string problem_;
    bool mounted_ = false;
};

// A small XFS volume with extent sharing.
LoopVolume xfsVolume(uint64_t size);

}  // namespace quorvel::test

#define SKIP_UNLESS_MOUNTED(volume)                                                                \
    if (!(volume).problem().empty())                                                               \
    GTEST_SKIP() << "needs a loop-mounted volume: " << (volume).problem()
