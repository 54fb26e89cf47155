#pragma once

#include "platform/VolumeKind.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The longest name a folder entry may have: 255 bytes on a POSIX file system, 255 UTF-16
// units on FAT and exFAT.
inline constexpr size_t kLongestName = 255;

// `name`'s length as its volume counts it against kLongestName: bytes on a POSIX file
// system, UTF-16 units on FAT and exFAT, where a character beyond U+FFFF takes two.
size_t nameLengthOn(const VolumeKind& kind, std::string_view name);

// The unit nameLengthOn counts in, for a sentence: "bytes" or "UTF-16 units".
const char* nameLengthUnit(const VolumeKind& kind);

// `name` followed by `suffix`, with `name` cut at a character's start where the whole
// would not fit the volume's limit.
std::string withSuffixThatFits(const VolumeKind& kind, std::string_view name,
                               std::string_view suffix);

}  // namespace quorvel
