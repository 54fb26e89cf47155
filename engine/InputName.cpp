/*
 * Judges a path by its text alone, without looking at the disk.
 */
#include "InputName.h"

#include <strings.h>

namespace quorvel {

bool hasExtension(std::string_view path, std::string_view extension)
{
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The 1 is for the dot: "a/nsp" has a name of 3 bytes against 4 and fails here.
    if (name.size() < extension.size() + 1)
        return false;
    const std::string_view tail = name.substr(name.size() - extension.size() - 1);
    return tail.front() == '.' &&
           ::strncasecmp(tail.data() + 1, extension.data(), extension.size()) == 0;
}

}  // namespace quorvel
