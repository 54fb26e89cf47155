#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

// `bytes` as a JSON string, quotes included. Valid UTF-8 is kept as it is; quotes,
// backslashes and control characters are escaped; any other byte (a path need not be
// UTF-8) becomes "\udcXX", the lone low surrogate that Python's "surrogateescape" maps
// back to that byte, so that every byte of a path survives.
std::string jsonString(std::string_view bytes);

// One JSON object on one line, its members in the order they were added.
class JsonLine {
public:
    JsonLine& add(std::string_view key, std::string_view text);
    JsonLine& add(std::string_view key, const char* text)
    {
        return add(key, std::string_view(text));
    }
    JsonLine& add(std::string_view key, int64_t number);
    JsonLine& addFlag(std::string_view key, bool value);
    JsonLine& add(std::string_view key, const std::vector<std::string>& texts);
    std::string text() const { return members_.empty() ? "{}" : members_ + "}"; }

private:
    void key(std::string_view name);

    std::string members_;
};

}  // namespace quorvel::cli
