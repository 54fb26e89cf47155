#pragma once

#include "engine/SplitFolder.h"

#include <string>

namespace quorvel::test {

// The bytes of the file the folder holds by the model, read piece by piece.
std::string bytesOf(const SplitFolder& folder);

// The model of the folder at `path` as the real file system shows it now.
SplitFolder modelOf(const std::string& path, uint64_t splitSize);

}  // namespace quorvel::test
