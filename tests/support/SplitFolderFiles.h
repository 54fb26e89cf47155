#pragma once

#include "engine/SplitFolder.h"

#include <string>

namespace quorvel::test {

// The bytes of the file the folder holds by the model, read piece by piece.
std::string bytesOf(const SplitFolder& folder);

// A new folder of a complete split of other bytes: "00" of one part, then "01" with a few
// bytes, as an older split of a file of the same name leaves it. Answers the bytes it holds.
std::string makeOldSplit(const std::string& folder, uint64_t splitSize);

// The model of the folder at `path` as the real file system shows it now.
SplitFolder modelOf(const std::string& path, uint64_t splitSize);

}  // namespace quorvel::test
