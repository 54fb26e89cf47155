#include "FatNames.h"

#include "platform/Utf8.h"

#include <cstdio>
#include <string_view>

namespace quorvel {

std::optional<std::string> fatNameProblem(const std::string& name)
{
    // The characters both drivers refuse in a long name; bytes of UTF-8 sequences are
    // all above 0x7F and pass.
    constexpr std::string_view forbidden = "\"*/:<>?\\|";
    for (size_t at = 0; at < name.size(); ++at) {
        const char c = name[at];
        const auto byte = static_cast<unsigned char>(c);
        // The drivers keep names as UTF-16: bytes that are no UTF-8 have no name there.
        if (byte >= 0x80) {
            const size_t length = utf8SequenceLength(std::string_view(name).substr(at));
            if (length == 0) {
                char code[8];
                std::snprintf(code, sizeof code, "0x%02X", byte);
                return std::string("a byte that is not UTF-8 text (") + code + ")";
            }
            at += length - 1;
            continue;
        }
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
