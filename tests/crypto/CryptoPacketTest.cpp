#include "CryptoTestSupport.h"

#include "common/NullReferenceFailure.h"
#include "crypto/CryptoPacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace rq7150 {
namespace {

// Counts 0, 1, 2 and so on; the byte wraps after 255, so longer sequences start again at 0.
Bytes sequence(std::size_t count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// The numbers on each line of a rendering, counted by their separating commas.
std::vector<std::size_t> numbersPerLine(const std::string& text) {
    // A line that breaks after a separator ends in ", " and has as many commas as numbers. The
    // last line has no trailing separator and so one comma fewer, as in "[0, 1]" with one comma
    // and two numbers.
    std::vector<std::size_t> counts;
    std::size_t start = 0;
    // The comparison includes the end of the text, so an empty text counts as one line. After the
    // last line start becomes size + 1, which ends the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const auto commas = static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
        const bool endsWithSeparator = line.size() >= 2 && line.compare(line.size() - 2, 2, ", ") == 0;
        counts.push_back(endsWithSeparator ? commas : commas + 1);
        start = end + 1;
    }
    return counts;
}

TEST(CryptoPacketReadableOutput, BreaksBeforeEvery26thNumberFromThe26thOn) {
    struct Case {
        std::size_t bytes;
        std::vector<std::size_t> lines;
    };
    const std::vector<Case> cases = {{1, {1}},          {25, {25}},
                                     {26, {25, 1}},     {51, {25, 26}},
                                     {52, {25, 26, 1}}, {256, {25, 26, 26, 26, 26, 26, 26, 26, 26, 23}}};
    for (const Case& c : cases) {
        EXPECT_EQ(numbersPerLine(CryptoPacket::toReadableOutput("    ", sequence(c.bytes))), c.lines) << c.bytes;
    }
}

TEST(CryptoPacketReadableOutput, ExactTextAroundALineBreak) {
    // The break comes after the separator, so the blank following the comma stays at the end of
    // the line. The indent is put in front of continuation lines.
    const std::string text = CryptoPacket::toReadableOutput("--", sequence(27));
    EXPECT_EQ(text.substr(text.find("23, ")), "23, 24, \n--25, 26]");
    const std::string unindented = CryptoPacket::toReadableOutput("", sequence(26));
    EXPECT_EQ(unindented.substr(unindented.find("24, ")), "24, \n25]");
}

TEST(CryptoPacketReadableOutput, SignedValuesAndEmpty) {
    // Bytes are shown as signed values: 0x80 is 128 - 256 = -128 and 0xFF is 255 - 256 = -1.
    EXPECT_EQ(CryptoPacket::toReadableOutput("", Bytes{0x00, 0x7F, 0x80, 0xFF}), "[0, 127, -128, -1]");
    EXPECT_EQ(CryptoPacket::toReadableOutput("", Bytes{}), "[]");
}

TEST(CryptoPacketReadableOutput, AbsentBytesFailWithoutMessage) {
    // Unlike empty bytes, which render as "[]", absent bytes are refused, and the failure carries
    // no message at all.
    const std::exception_ptr failure = test::failureOf([] { CryptoPacket::toReadableOutput("", std::nullopt); });
    ASSERT_TRUE(isKind<NullReferenceFailure>(failure));
    EXPECT_FALSE(test::messageOf(failure));
}

TEST(CryptoPacketToString, FiveLinesWithoutTrailingLineFeed) {
    const CryptoPacket packet(Bytes{1, 2, 3}, Bytes{}, Bytes{0xFF});
    EXPECT_EQ(packet.toString(),
              "CryptoPacket{\n encryptedData=[1, 2, 3],\n encryptedSymmetricKey=[],\n"
              " symmetricCipherInitializationVector=[-1]\n}");
}

TEST(CryptoPacketToString, ContinuationLinesAlignUnderTheFirstNumber) {
    // The 26th byte, 25, opens the second line. It is indented by 16 blanks, the width of "
    // encryptedData=[", so numbers line up below the first one.
    const std::string text = CryptoPacket(sequence(26), Bytes{}, Bytes{}).toString();
    EXPECT_NE(text.find(" encryptedData=[0, 1, "), std::string::npos);
    EXPECT_NE(text.find("24, \n                25],\n"), std::string::npos);
}

TEST(CryptoPacketToString, AbsentFieldFailsEvenWhenEarlierFieldsRender) {
    // The first field is present and could be rendered; the absent second one still makes the
    // whole call fail instead of returning part of the text.
    const CryptoPacket packet(Bytes{1}, std::nullopt, Bytes{2});
    const std::exception_ptr failure = test::failureOf([&] { (void)packet.toString(); });
    ASSERT_TRUE(isKind<NullReferenceFailure>(failure));
    EXPECT_FALSE(test::messageOf(failure));
}

TEST(CryptoPacketEquality, AbsentMatchesOnlyAbsent) {
    const CryptoPacket packet(Bytes{1}, Bytes{}, std::nullopt);
    const CryptoPacket same(Bytes{1}, Bytes{}, std::nullopt);
    EXPECT_TRUE(packet.equals(&packet));
    EXPECT_TRUE(packet.equals(&same));
    EXPECT_TRUE(packet == same);
    EXPECT_FALSE(packet.equals(nullptr));
    const Bytes sameBytesOfAnotherType{1};
    EXPECT_FALSE(packet.equals(&sameBytesOfAnotherType));
    EXPECT_FALSE(packet == CryptoPacket(Bytes{1}, Bytes{}, Bytes{}));            // absent vs empty
    EXPECT_FALSE(packet == CryptoPacket(Bytes{1}, std::nullopt, std::nullopt));  // empty vs absent
    EXPECT_FALSE(packet == CryptoPacket(Bytes{2}, Bytes{}, std::nullopt));
    EXPECT_FALSE(packet == CryptoPacket(Bytes{1, 0}, Bytes{}, std::nullopt));
    EXPECT_TRUE(CryptoPacket(std::nullopt, std::nullopt, std::nullopt) ==
                CryptoPacket(std::nullopt, std::nullopt, std::nullopt));
}

TEST(CryptoPacketHash, SingleByteStringsAndRecords) {
    EXPECT_EQ(CryptoPacket::hashOf(std::nullopt), 0);
    EXPECT_EQ(CryptoPacket::hashOf(Bytes{}), 1);
    EXPECT_EQ(CryptoPacket::hashOf(Bytes{0xFF}), 30);
    EXPECT_EQ(CryptoPacket::hashOf(Bytes{0x80}), -97);
    EXPECT_EQ(CryptoPacket(std::nullopt, std::nullopt, std::nullopt).hashCode(), 0);
    EXPECT_EQ(CryptoPacket(Bytes{}, Bytes{}, Bytes{}).hashCode(), 993);
    EXPECT_EQ(CryptoPacket(Bytes{}, std::nullopt, std::nullopt).hashCode(), 961);
    EXPECT_EQ(CryptoPacket(Bytes{0xFF}, Bytes{0x80}, Bytes{0x7F}).hashCode(), 25981);
    // Long strings overflow 32 bits; equal records still hash equally.
    EXPECT_EQ(CryptoPacket(sequence(1000), Bytes{}, Bytes{}).hashCode(),
              CryptoPacket(sequence(1000), Bytes{}, Bytes{}).hashCode());
}

TEST(CryptoPacketFields, StoredExactlyAsGiven) {
    // The constructor accepts an absent field without complaint; the refusal comes later, when
    // something has to render or convert it.
    const CryptoPacket packet(Bytes{}, std::nullopt, Bytes{9, 8});
    EXPECT_EQ(packet.getEncryptedData(), Bytes{});
    EXPECT_FALSE(packet.getEncryptedSymmetricKey());
    EXPECT_EQ(packet.getSymmetricCipherInitializationVector(), (Bytes{9, 8}));
}

}  // namespace
}  // namespace rq7150
