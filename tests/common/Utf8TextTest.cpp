#include <gtest/gtest.h>

#include "common/Utf8Text.h"

namespace rq7150 {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Utf8TextTest, WellFormedTextPassesUnchanged) {
    const std::string text = "{\"a\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}";
    EXPECT_EQ(Utf8Text::fromBytes(bytesOf(text)), text);
    EXPECT_EQ(Utf8Text::fromString(text), text);
}

TEST(Utf8TextTest, WellFormedTextInAStringIsHandedBackWithoutACopy) {
    std::string answer(1 << 20, 'a');
    answer += "\xC3\xA9";
    const char* const held = answer.data();
    EXPECT_EQ(Utf8Text::fromString(std::move(answer)).data(), held);
}

TEST(Utf8TextTest, MalformedSequencesBecomeReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"\xC0\xAF", replacement + replacement},                                // overlong
        {"\xED\xA0\x80", replacement + replacement + replacement},              // surrogate
        {"x\xE2\x82", "x" + replacement + replacement},                         // cut short
        {"caf\xC3\xA9\xFF\xC3\xA9", "caf\xC3\xA9" + replacement + "\xC3\xA9"},  // well formed on both sides
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Utf8Text::fromBytes(bytesOf(text)), expected);
        EXPECT_EQ(Utf8Text::fromString(text), expected);
    }
}

}  // namespace
}  // namespace rq7150
