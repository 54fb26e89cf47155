#include "FatNames.h"

#include <cstdio>
#include <string_view>

namespace quorvel {

std::optional<std::string> fatNameProblem(const std::string& name)
{
    // The characters both drivers refuse in a long name; bytes of UTF-8 sequences are
    // all above 0x7F and pass.
    constexpr std::string_view forbidden = "\"*/:<>?\\|";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            return std::string("a control character (") + code + ")";
        }
        if (forbidden.find(c) != std::string_view::npos)
            return std::string("the character '") + c + "'";
    }
    // The drivers drop trailing dots and spaces, so the folder would get another name than
    // the one the job works with.
    if (!name.empty() && name.back() == '.')
        return "a dot at its end";
    if (!name.empty() && name.back() == ' ')
        return "a space at its end";
    return std::nullopt;
}

}  // namespace quorvel
