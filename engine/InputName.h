#pragma once

#include <string_view>

namespace quorvel {

// The one extension of the files that are split: "nsp", in any case.
inline constexpr std::string_view kInputExtension = "nsp";

// Whether the last component of `path` ends in "." and `extension`, in any case. A bare
// ".nsp" counts: its output folder "_split.nsp" is well formed.
bool hasExtension(std::string_view path, std::string_view extension = kInputExtension);

}  // namespace quorvel
