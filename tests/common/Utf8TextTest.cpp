#include <gtest/gtest.h>

#include "common/Utf8Text.h"

namespace rq7150 {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Utf8TextTest, WellFormedTextPassesUnchanged) {
    const std::string text = "{\"a\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}";
    EXPECT_EQ(Utf8Text::fromBytes(bytesOf(text)), text);
}

TEST(Utf8TextTest, MalformedSequencesBecomeReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(Utf8Text::fromBytes(bytesOf("a\xFF" "b")), "a" + replacement + "b");
    EXPECT_EQ(Utf8Text::fromBytes(bytesOf("\xC0\xAF")), replacement + replacement);  // overlong
    EXPECT_EQ(Utf8Text::fromBytes(bytesOf("\xED\xA0\x80")), replacement + replacement + replacement);  // surrogate
    EXPECT_EQ(Utf8Text::fromBytes(bytesOf("x\xE2\x82")), "x" + replacement + replacement);  // cut short
}

}  // namespace
}  // namespace rq7150
