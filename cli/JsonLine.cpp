/*
 * Builds one JSON object as text by appending to a single string. Adding a member writes its key
 * and then its value, and returns the object so that calls can be chained. Keys and texts go
 * through the same escaping, so a newline in a path cannot break the line. The closing brace is
 * not stored, and repeated keys are not detected.
 */
#include "JsonLine.h"

#include "platform/Utf8.h"

#include <cstdio>

namespace quorvel::cli {
namespace {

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
        // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass
        // for a control character.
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
    // An empty string means no member yet, so the first key opens the object and later ones follow
    // a comma.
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

JsonLine& JsonLine::addFlag(std::string_view name, bool value)
{
    key(name);
    members_ += value ? "true" : "false";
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
