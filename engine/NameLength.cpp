/*
 * Measures names from their UTF-8 lead bytes, without validating them, and shortens a name by
 * measuring it again after each whole character dropped from its end.
 */
#include "NameLength.h"

#include <algorithm>

namespace quorvel {
namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

size_t nameLengthOn(const VolumeKind& kind, std::string_view name)
{
    if (!kind.hasFatNames())
        return name.size();
    size_t units = 0;
    for (const char c : name) {
        if (isContinuationByte(c))
            continue;
        // A sequence of four bytes is a character beyond U+FFFF: a surrogate pair.
        units += static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1;
    }
    return units;
}

const char* nameLengthUnit(const VolumeKind& kind)
{
    return kind.hasFatNames() ? "UTF-16 units" : "bytes";
}

std::string withSuffixThatFits(const VolumeKind& kind, std::string_view name,
                               std::string_view suffix)
{
    // An eight-byte ASCII suffix leaves 247; the min stops unsigned wrap-around, so an over-long
    // suffix leaves 0 and is still appended whole.
    const size_t room = kLongestName - std::min(kLongestName, nameLengthOn(kind, suffix));
    size_t keep = name.size();
    while (keep > 0 && nameLengthOn(kind, name.substr(0, keep)) > room) {
        --keep;
        // Backs up to the lead byte, which substr then drops along with its continuation bytes.
        while (keep > 0 && isContinuationByte(name[keep]))
            --keep;
    }
    return std::string(name.substr(0, keep)) + std::string(suffix);
}

}  // namespace quorvel
