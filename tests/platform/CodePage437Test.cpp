/*
 * Feeds UTF-8 byte sequences to CodePage437::fromUtf8 and compares the single-byte result,
 * covering plain text, characters outside the code page and malformed input.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "platform/CodePage437.h"

namespace rq7150::platform {
namespace {

struct EncodingCase {
    const char* name;
    std::string utf8;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const EncodingCase& testCase) { return out << testCase.name; }

class CodePage437Test : public testing::TestWithParam<EncodingCase> {};

TEST_P(CodePage437Test, Encodes) { EXPECT_EQ(CodePage437::fromUtf8(GetParam().utf8), GetParam().expected); }

// A valid character outside the code page gives one question mark, however long it is: the three
// bytes of the euro sign become one. Malformed input gives one for each byte, so the cut-off E2 82
// becomes two. The literal "a\x80" "b" is split because b would otherwise be read as another hex
// digit, and the nul row passes a length of 3 to keep its zero byte.
INSTANTIATE_TEST_SUITE_P(
    Characters, CodePage437Test,
    testing::Values(EncodingCase{"ascii", "C:\\Temp\\rq_1 \"x\"\t", "C:\\Temp\\rq_1 \"x\"\t"},
                    EncodingCase{"latin", "\xC3\x87\xC3\xBC\xC3\xA9", "\x80\x81\x82"},          // Ç ü é
                    EncodingCase{"greekAndBox", "\xCE\xB1\xE2\x94\x82\xE2\x96\xA0", "\xE0\xB3\xFE"},  // α │ ■
                    EncodingCase{"nbspLast", "\xC2\xA0", "\xFF"},
                    EncodingCase{"euroOutside", "\xE2\x82\xAC", "?"},
                    EncodingCase{"emojiOutside", "\xF0\x9F\x98\x80", "?"},
                    EncodingCase{"latinOutsideNoBestFit", "\xC4\x80", "?"},  // Ā is not turned into A
                    EncodingCase{"strayContinuation", "a\x80" "b", "a?b"},
                    EncodingCase{"truncatedSequence", "a\xE2\x82", "a??"},
                    EncodingCase{"overlong", "\xC0\xAF", "??"},
                    EncodingCase{"surrogate", "\xED\xA0\x80", "???"},
                    EncodingCase{"nul", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<EncodingCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace rq7150::platform
