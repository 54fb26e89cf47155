#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// FAT32 and exFAT (statfs types), the volumes cards and sticks come formatted with.
inline constexpr uint64_t kMsdosSuperMagic = 0x4d44;
inline constexpr uint64_t kExfatSuperMagic = 0x2011BAB0;

// "FAT" or "exFAT" for those types; nothing for a file system without FAT's name rules.
std::optional<std::string> fatVolumeKind(uint64_t fileSystemType);

// What makes `name` unusable as a file or folder name on a FAT or exFAT volume, told as
// "the character ':'", "a control character (0x09)", "a dot at its end", …; nothing when
// the name is valid there.
std::optional<std::string> fatNameProblem(const std::string& name);

}  // namespace quorvel
