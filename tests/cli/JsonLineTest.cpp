/*
 * Checks how single strings become JSON literals and how members are put together into one object,
 * by comparing the produced text with the exact text expected.
 */
#include "cli/JsonLine.h"

#include <gtest/gtest.h>

namespace quorvel::cli {
namespace {

TEST(JsonLine, StringsAreEscapedAndEveryByteOfAPathSurvives)
{
    // A byte that is not part of valid UTF-8 becomes the code unit 0xDC00 plus its value, so 0xFF
    // gives DCFF and stays recoverable; valid sequences pass through unescaped.
    const std::pair<std::string, std::string> cases[] = {
        {"Game.nsp", R"("Game.nsp")"},
        {R"(a "b" \c)", R"("a \"b\" \\c")"},
        {"\n\t\x01\x1f\x7f", R"("\n\t\u0001\u001f\u007f")"},
        {"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80\""},
        // Not UTF-8: a stray byte, an overlong slash, a surrogate, a cut sequence, and
        // a code point above U+10FFFF.
        {"\xff", R"("\udcff")"},
        {"\xc0\xaf", R"("\udcc0\udcaf")"},
        {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},
        {"\xe2\x82", R"("\udce2\udc82")"},
        {"\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
    };
    for (const auto& [bytes, json] : cases)
        EXPECT_EQ(jsonString(bytes), json) << ::testing::PrintToString(bytes);
}

TEST(JsonLine, MembersInTheOrderAdded)
{
    EXPECT_EQ(JsonLine().text(), "{}");
    // The number goes in without quotes, and an empty list is kept as [] rather than dropped.
    EXPECT_EQ(JsonLine()
                  .add("event", "failed")
                  .add("status", int64_t{130})
                  .add("advice", std::vector<std::string>{"a", "b\""})
                  .add("empty", std::vector<std::string>{})
                  .text(),
              R"({"event":"failed","status":130,"advice":["a","b\""],"empty":[]})");
}

}  // namespace
}  // namespace quorvel::cli
