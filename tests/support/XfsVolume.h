#pragma once

#include "TempDir.h"

#include <cstdint>
#include <string>

namespace quorvel::test {

// A small XFS volume with extent sharing, mounted for one test. Needs root and mkfs.xfs.
class XfsVolume {
public:
    explicit XfsVolume(uint64_t size);
    ~XfsVolume();
    XfsVolume(const XfsVolume&) = delete;
    XfsVolume& operator=(const XfsVolume&) = delete;

    // Why the volume is not there; empty when it is mounted.
    const std::string& problem() const { return problem_; }
    const std::string& path() const { return mountPoint_; }

private:
    TempDir work_;
    std::string image_;
    std::string mountPoint_;
    std::string problem_;
    bool mounted_ = false;
};

}  // namespace quorvel::test

#define SKIP_UNLESS_MOUNTED(volume)                                                                \
    if (!(volume).problem().empty())                                                               \
    GTEST_SKIP() << "extent sharing not tested: " << (volume).problem()
