#pragma once

#include "TempDir.h"

#include <string>

namespace quorvel::test {

// A tmpfs of the test's own, mounted with `options` ("size=32g", "nr_inodes=3", …) in a
// fresh folder and unmounted after the test: its free space and inodes are the test's
// alone, whatever else the machine's tmpfs holds. Needs root; mounted() says whether it is,
// and where it is not, path() is a plain folder of the tests' own.
class TmpfsVolume {
public:
    explicit TmpfsVolume(const std::string& options);
    ~TmpfsVolume();
    TmpfsVolume(const TmpfsVolume&) = delete;
    TmpfsVolume& operator=(const TmpfsVolume&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace quorvel::test
