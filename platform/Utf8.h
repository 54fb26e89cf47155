#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF. An ASCII byte is a sequence of 1.
size_t utf8SequenceLength(std::string_view bytes);

}  // namespace quorvel
