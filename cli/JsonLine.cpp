#include "JsonLine.h"

#include <cstdio>

namespace quorvel::cli {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
size_t utf8SequenceLength(std::string_view bytes)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

void appendEscape(std::string& out, unsigned code)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", code);
    out += text;
}

}  // namespace

std::string jsonString(std::string_view bytes)
{
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            appendEscape(out, c);
        } else if (c >= 0x80) {
            const size_t length = utf8SequenceLength(bytes.substr(i));
            if (length == 0) {
                appendEscape(out, 0xDC00 + c);
                ++i;
                continue;
            }
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

void JsonLine::key(std::string_view name)
{
    members_ += members_.empty() ? "{" : ",";
    members_ += jsonString(name);
    members_ += ':';
}

JsonLine& JsonLine::add(std::string_view name, std::string_view text)
{
    key(name);
    members_ += jsonString(text);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, int64_t number)
{
    key(name);
    members_ += std::to_string(number);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, const std::vector<std::string>& texts)
{
    key(name);
    members_ += '[';
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            members_ += ',';
        members_ += jsonString(texts[i]);
    }
    members_ += ']';
    return *this;
}

}  // namespace quorvel::cli
