#pragma once

#include "FileSystem.h"

#include <string>

namespace quorvel {

// Makes the entries of the folder at `path` durable where no descriptor of it is held:
// it is opened for that, also through a link, synced and closed.
Status syncFolderAt(FileSystem& fileSystem, const std::string& path);

}  // namespace quorvel
