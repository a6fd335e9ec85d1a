/*
 * Holds the Base64 codec to a strict form: standard alphabet, required padding, no line breaks
 * when writing and no white space when reading. Known texts and round trips cover good input. Bad
 * input has to give InvalidInputFailure, not CryptoException, so that callers can tell malformed
 * text from failed cryptography.
 */
#include "CryptoTestSupport.h"

#include "common/InvalidInputFailure.h"
#include "crypto/Base64.h"
#include "crypto/CryptoException.h"

#include <gtest/gtest.h>

namespace rq7150 {
namespace {

TEST(Base64, EncodesWithPaddingOnOneLine) {
    EXPECT_EQ(Base64::encode(Bytes{}), "");
    EXPECT_EQ(Base64::encode(Bytes{'f'}), "Zg==");
    EXPECT_EQ(Base64::encode(Bytes{'f', 'o'}), "Zm8=");
    EXPECT_EQ(Base64::encode(Bytes{'f', 'o', 'o'}), "Zm9v");
    // These 24 bits split into the values 62, 63, 62, 63, the two places where the standard and
    // the URL-safe alphabets differ.
    EXPECT_EQ(Base64::encode(Bytes{0xFB, 0xFF, 0xBF}), "+/+/");
    // Long input gets no line breaks.
    const std::string longText = Base64::encode(Bytes(3000, 0xAB));
    // 3000 bytes are 1000 groups of three, and each group gives four characters.
    EXPECT_EQ(longText.size(), 4000U);
    EXPECT_EQ(longText.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, RoundTripsEveryLengthAndByteValue) {
    Bytes bytes;
    // At the check bytes holds exactly length values. The odd factor 7 makes the low bytes run
    // through the full range of 256 before they repeat.
    for (int length = 0; length < 300; ++length) {
        EXPECT_EQ(Base64::decode(Base64::encode(bytes)), bytes) << length;
        bytes.push_back(static_cast<std::uint8_t>(length * 7 + 3));
    }
}

TEST(Base64, RejectionIsInvalidInputNotCryptoException) {
    // In order: a trailing line feed, an inner space, the two URL-safe characters, a lone
    // character, incomplete padding and data after padding.
    for (const std::string_view text : {"QUJD\n", "QU JD", "-w==", "_w==", "Q", "QQ=", "QQ==QQ=="}) {
        const std::exception_ptr failure = test::failureOf([&] { Base64::decode(text); });
        EXPECT_TRUE(isKind<InvalidInputFailure>(failure)) << text;
        EXPECT_FALSE(isKind<CryptoException>(failure)) << text;
        EXPECT_TRUE(test::messageOf(failure)) << text;
    }
}

TEST(Base64, MessageNamesTheOffendingCharacter) {
    EXPECT_EQ(test::messageOf(test::failureOf([] { Base64::decode("QUJDQU-D"); })),
              "Illegal Base64 character 0x2D at index 6");
    // The index counts bytes from zero, so a two-byte UTF-8 character is reported by its first
    // byte, as 0xC3 and without sign extension.
    EXPECT_EQ(test::messageOf(test::failureOf([] { Base64::decode("QUJDQ\xC3\xA9="); })),
              "Illegal Base64 character 0xC3 at index 5");
}

}  // namespace
}  // namespace rq7150
