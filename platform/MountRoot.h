#pragma once

#include "Result.h"

#include <cstdint>
#include <string>

namespace quorvel {

// Where the mount `mountId` is mounted and which folder of its volume it shows: "/" for a
// whole volume, the bound folder's path on its volume for a bind mount. From
// /proc/self/mountinfo.
struct MountRoot {
    std::string mountPoint;
    std::string root;
};

Result<MountRoot> mountRootOf(uint64_t mountId);

}  // namespace quorvel
