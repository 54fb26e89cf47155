#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// What makes `name` unusable as a file or folder name on a FAT or exFAT volume, told as
// "the character ':'", "a control character (0x09)", "a byte that is not UTF-8 text
// (0xFF)", "a dot at its end", …; nothing when the name is valid there.
std::optional<std::string> fatNameProblem(const std::string& name);

// Whether a FAT or exFAT volume takes the two names for one: their drivers ignore the case
// of letters, of every script exFAT's table of capitals holds ("Épée" is "ÉPÉE").
bool sameFatName(std::string_view one, std::string_view other);

}  // namespace quorvel
