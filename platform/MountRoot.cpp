/*
 * Scans this process's mount table for the line with the wanted ID, splits it at blanks and only
 * then decodes the two paths, so an escaped space cannot cut a field short.
 */
#include "MountRoot.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace quorvel {
namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";

// The kernel writes a space, tab, newline or backslash in a path as "\" and three octal
// digits.
std::string unescaped(const std::string& field)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            // The first digit weighs most: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            // The loop's own ++i steps over the fourth character.
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

}  // namespace

Result<MountRoot> mountRootOf(uint64_t mountId)
{
    std::ifstream mounts(kMountInfo);
    if (!mounts)
        return Error::fromErrno("open", kMountInfo, errno);
    std::string line;
    while (std::getline(mounts, line)) {
        // "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ..."
        std::istringstream fields(line);
        uint64_t id = 0;
        uint64_t parent = 0;
        std::string device;
        std::string root;
        std::string mountPoint;
        // A line with fewer than five fields or a non-numeric ID ends the search with the error
        // below.
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            break;
        if (id == mountId)
            return MountRoot{unescaped(mountPoint), unescaped(root)};
    }
    return Error::fromCheck("read", kMountInfo, "it lists no mount " + std::to_string(mountId));
}

}  // namespace quorvel
