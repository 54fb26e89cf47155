#include "FatNames.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <string_view>

namespace quorvel {
namespace {

// The characters of a UTF-8 name as capitals, by Unicode's simple mappings; bytes that are
// no UTF-8 stand for themselves.
std::u32string capitals(std::string_view name)
{
    // C.UTF-8 holds the mappings whatever locale the user runs in.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    std::u32string upper;
    while (!name.empty()) {
        const size_t length = utf8SequenceLength(name);
        char32_t c = static_cast<unsigned char>(name[0]);
        if (length > 1) {
            c &= 0x7F >> length;
            for (size_t i = 1; i < length; ++i)
                c = (c << 6) | (static_cast<unsigned char>(name[i]) & 0x3F);
        }
        if (utf8 != locale_t{})
            c = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), utf8));
        else if (c < 0x80)
            c = static_cast<char32_t>(std::toupper(static_cast<int>(c)));
        upper += c;
        name.remove_prefix(std::max<size_t>(length, 1));
    }
    return upper;
}

}  // namespace

bool sameFatName(std::string_view one, std::string_view other)
{
    return one == other || capitals(one) == capitals(other);
}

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
