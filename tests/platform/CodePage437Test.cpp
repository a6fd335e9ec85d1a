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

INSTANTIATE_TEST_SUITE_P(
    Characters, CodePage437Test,
    testing::Values(EncodingCase{"ascii", "C:\\Temp\\rq_1 \"x\"\t", "C:\\Temp\\rq_1 \"x\"\t"},
                    EncodingCase{"latin", "\xC3\x87\xC3\xBC\xC3\xA9", "\x80\x81\x82"},                // Ç ü é
                    EncodingCase{"greekAndBox", "\xCE\xB1\xE2\x94\x82\xE2\x96\xA0", "\xE0\xB3\xFE"},  // α │ ■
                    EncodingCase{"nbspLast", "\xC2\xA0", "\xFF"}, EncodingCase{"euroOutside", "\xE2\x82\xAC", "?"},
                    EncodingCase{"emojiOutside", "\xF0\x9F\x98\x80", "?"},
                    EncodingCase{"latinOutsideNoBestFit", "\xC4\x80", "?"},  // Ā is not turned into A
                    EncodingCase{"strayContinuation",
                                 "a\x80"
                                 "b",
                                 "a?b"},
                    EncodingCase{"truncatedSequence", "a\xE2\x82", "a??"}, EncodingCase{"overlong", "\xC0\xAF", "??"},
                    EncodingCase{"surrogate", "\xED\xA0\x80", "???"},
                    EncodingCase{"nul", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<EncodingCase>& caseInfo) { return caseInfo.param.name; });

// The characters of the bytes 0x80 to 0xFF in order, made once with Python's cp437 codec:
// an independent copy of the table, one row per 16 bytes.
constexpr const char8_t upperHalfInUtf8[] =
    u8"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5"  // 0x80
    u8"\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192"  // 0x90
    u8"\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB"  // 0xA0
    u8"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510"  // 0xB0
    u8"\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567"  // 0xC0
    u8"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580"  // 0xD0
    u8"\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229"  // 0xE0
    u8"\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0"  // 0xF0
    ;

TEST(CodePage437Table, EncodesEveryCharacterOfTheUpperHalfToItsByte) {
    const std::string encoded = CodePage437::fromUtf8(reinterpret_cast<const char*>(upperHalfInUtf8));
    ASSERT_EQ(encoded.size(), 128u);
    for (std::size_t index = 0; index < encoded.size(); ++index) {
        const std::size_t expected = 0x80 + index;
        EXPECT_EQ(std::size_t{static_cast<unsigned char>(encoded[index])}, expected)
            << "the character of byte 0x" << std::hex << expected;
    }
}

}  // namespace
}  // namespace rq7150::platform
