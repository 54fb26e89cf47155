#include "QuotedName.h"

#include "Utf8.h"

#include <cstdint>

namespace quorvel {
namespace {

// How many bytes of valid UTF-8 at the start of `text` make the character there that may
// be shown as it is: 0 where the first byte is to be escaped instead.
size_t showableLength(std::string_view text)
{
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x20 || lead == 0x7F)
        return 0;
    // U+0080 to U+009F are the C1 controls: a terminal takes U+009B for an escape.
    if (lead == 0xC2 && text.size() > 1 && static_cast<uint8_t>(text[1]) <= 0x9F)
        return 0;
    return utf8SequenceLength(text);
}

// One byte in the $'…' form.
std::string escaped(uint8_t byte)
{
    switch (byte) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: break;
    }
    std::string text = "\\";
    text += static_cast<char>('0' + (byte >> 6));
    text += static_cast<char>('0' + ((byte >> 3) & 7));
    text += static_cast<char>('0' + (byte & 7));
    return text;
}

bool isShowable(std::string_view name)
{
    for (size_t at = 0; at < name.size();) {
        const size_t length = showableLength(name.substr(at));
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

}  // namespace

std::string quotedName(std::string_view name)
{
    enum class Inside { quotes, dollarQuotes, nothing };
    std::string text = "'";
    Inside inside = Inside::quotes;
    const auto enter = [&](Inside wanted) {
        if (inside == wanted)
            return;
        if (inside != Inside::nothing)
            text += '\'';
        if (wanted == Inside::quotes)
            text += '\'';
        else if (wanted == Inside::dollarQuotes)
            text += "$'";
        inside = wanted;
    };
    for (size_t at = 0; at < name.size();) {
        if (name[at] == '\'') {
            enter(Inside::nothing);
            text += "\\'";
            ++at;
            continue;
        }
        const size_t length = showableLength(name.substr(at));
        if (length == 0) {
            enter(Inside::dollarQuotes);
            text += escaped(static_cast<uint8_t>(name[at]));
            ++at;
            continue;
        }
        enter(Inside::quotes);
        text.append(name.substr(at, length));
        at += length;
    }
    if (inside != Inside::nothing)
        text += '\'';
    return text;
}

std::string shownName(std::string_view name)
{
    return isShowable(name) ? std::string(name) : quotedName(name);
}

}  // namespace quorvel
