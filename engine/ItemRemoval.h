#pragma once

#include "platform/FileSystem.h"

#include <string>

namespace quorvel {

// Removes the item at `path` and, for a folder, all below it; a link is removed, never
// followed. Nothing is removed when the folder or anything below it lies on another
// mount (EXDEV): a removal must never reach into a file system mounted there.
Status removeItem(FileSystem& fileSystem, const std::string& path);

// The bytes that removing the item would give back: the blocks of the files below it
// that have no other name, on its own mount. Nothing at `path` gives back nothing.
Result<uint64_t> bytesFreedByRemoving(FileSystem& fileSystem, const std::string& path);

// Whether an item stands at `path`, a link or anything else; an error other than
// "nothing there" is passed on.
Result<bool> itemExists(FileSystem& fileSystem, const std::string& path);

}  // namespace quorvel
