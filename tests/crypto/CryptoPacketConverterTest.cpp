#include "CryptoTestSupport.h"

#include "common/IOFailure.h"
#include "common/InvalidInputFailure.h"
#include "common/NullReferenceFailure.h"
#include "crypto/Base64.h"
#include "crypto/CryptoException.h"
#include "crypto/CryptoPacketConverter.h"

#include <gtest/gtest.h>

namespace rq7150 {
namespace {

using test::failureOf;
using test::messageOf;

std::string textOfBytes(const Bytes& byteForm) { return Base64::encode(byteForm); }

// The absent cause matters as much as the message: these failures come from the converter's own
// checks and do not wrap another one.
void expectReadFailure(const std::string& text, const std::string& message) {
    const std::exception_ptr failure = failureOf([&] { CryptoPacketConverter::convert(text); });
    ASSERT_TRUE(isKind<CryptoException>(failure)) << message;
    EXPECT_EQ(messageOf(failure), message);
    EXPECT_FALSE(test::causeOf(failure));
}

TEST(CryptoPacketConverter, WritesTheExamples) {
    // The bytes are 00 00 00 03 01 02 03, then 00 00 00 01 FF, then 00 00 00 02 10 20. That makes
    // 18 bytes and so 24 characters without padding.
    EXPECT_EQ(CryptoPacketConverter::convert(CryptoPacket(Bytes{1, 2, 3}, Bytes{0xFF}, Bytes{0x10, 0x20})),
              "AAAAAwECAwAAAAH/AAAAAhAg");
    // An empty field still writes its length of zero. The total is 14 bytes, two over a multiple
    // of three, hence the single "=".
    EXPECT_EQ(CryptoPacketConverter::convert(CryptoPacket(Bytes{1}, Bytes{}, Bytes{2})), "AAAAAQEAAAAAAAAAAQI=");
    EXPECT_EQ(CryptoPacketConverter::convert(CryptoPacket(Bytes{}, Bytes{}, Bytes{})), "AAAAAAAAAAAAAAAA");
}

TEST(CryptoPacketConverter, RoundTripsPacketsOfManySizes) {
    for (const std::size_t size : {0U, 1U, 2U, 3U, 8U, 255U, 256U, 70000U}) {
        // The remainders vary the other two fields separately from the first; size 8, for example,
        // gives fields of 8, 1 and 2 bytes.
        const CryptoPacket packet(Bytes(size, 0x5A), Bytes(size % 7, 0xA5), Bytes(size % 3, 0x00));
        const std::string text = CryptoPacketConverter::convert(packet);
        const CryptoPacket read = CryptoPacketConverter::convert(text);
        EXPECT_EQ(read, packet) << size;
        // Writing the packet again gives the same text, so the writer has one form for a given
        // packet.
        EXPECT_EQ(CryptoPacketConverter::convert(read), text) << size;
    }
}

TEST(CryptoPacketConverter, ShortReadMessages) {
    expectReadFailure("", "Byte array does not contain a length - does not represent a CryptoPacketPayload");
    // Four bytes of 0xFF are -1 as a signed length, which is refused as unparsable before the
    // bytes behind it count.
    expectReadFailure(textOfBytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}),
                      "Byte array cannot be parsed - does not represent a CryptoPacketPayload");
    expectReadFailure(textOfBytes({0, 0, 0, 5, 1, 2, 3}), "Invalid Base64 String. Expected 5 bytes but only found 3");
    // With nothing at all behind the length the message says -1, not 0. The text is matched
    // exactly, so this value is part of the contract.
    expectReadFailure(textOfBytes({0, 0, 0, 5}), "Invalid Base64 String. Expected 5 bytes but only found -1");
    // Past the first field too: the third length promises more than is left.
    expectReadFailure(textOfBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 9}),
                      "Invalid Base64 String. Expected 2 bytes but only found 1");
}

// The stated length is the largest signed 32-bit value, 2147483647. It has to be compared with the
// bytes that are left before a buffer is sized from it.
TEST(CryptoPacketConverter, HugeStatedLengthFailsWithoutAllocating) {
    // Under ASan an allocation of 2 GiB would abort the test (allocator_may_return_null is off).
    expectReadFailure(textOfBytes({0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3}),
                      "Invalid Base64 String. Expected 2147483647 bytes but only found 3");
}

TEST(CryptoPacketConverter, BytesAfterTheThirdStringAreIgnored) {
    // Reads as length 1 with 7, length 0, then length 1 with 8; the last four bytes belong to no
    // field. Writing this packet again would not bring them back.
    const Bytes byteForm = {0, 0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0, 1, 8, 0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(CryptoPacketConverter::convert(textOfBytes(byteForm)), CryptoPacket(Bytes{7}, Bytes{}, Bytes{8}));
}

TEST(CryptoPacketConverter, BadBase64IsTheDecodersFailureNotACryptoException) {
    for (const std::string text :
         {"AAAAAwECAwAAAAH/AAAAAhAg\n", " AAAAAwECAwAAAAH/AAAAAhAg", "AAAAAwECAwAAAAH-AAAAAhAg"}) {
        const std::exception_ptr failure = failureOf([&] { CryptoPacketConverter::convert(text); });
        EXPECT_TRUE(isKind<InvalidInputFailure>(failure));
        EXPECT_FALSE(isKind<CryptoException>(failure));
    }
}

TEST(CryptoPacketConverter, AbsentFieldIsACallersError) {
    // The key field is nullopt and not empty. An empty field has a written form, a length of zero,
    // but an absent one has none.
    const std::exception_ptr failure =
        failureOf([] { CryptoPacketConverter::convert(CryptoPacket(Bytes{}, std::nullopt, Bytes{})); });
    EXPECT_TRUE(isKind<NullReferenceFailure>(failure));
    EXPECT_FALSE(isKind<CryptoException>(failure));
}

TEST(CryptoException, CarriesItsOwnMessageAndTheVeryCause) {
    const CryptoException alone("Failed to decrypt data");
    EXPECT_EQ(alone.message(), "Failed to decrypt data");
    EXPECT_FALSE(alone.cause());
    EXPECT_EQ(fullDescription(std::make_exception_ptr(alone)), "CryptoException: Failed to decrypt data\r\n");

    // The pointer is kept in a variable so that the check below can compare identity, not just an
    // equal message.
    const std::exception_ptr cause = std::make_exception_ptr(IOFailure("disk gone"));
    const CryptoException wrapped("Failed to generate public key", cause);
    EXPECT_EQ(wrapped.message(), "Failed to generate public key");
    EXPECT_EQ(wrapped.cause(), cause);
    EXPECT_EQ(fullDescription(std::make_exception_ptr(wrapped)),
              "CryptoException: Failed to generate public key\r\nCaused by: IOFailure: disk gone\r\n");
}

TEST(CryptoException, EscapesHandlersOfOtherKinds) {
    bool caughtAsCrypto = false;
    // The inner handlers would run if CryptoException derived from either of their types. It has
    // to pass both and reach the outer handler, and the flag proves that something was thrown at
    // all.
    try {
        try {
            CryptoPacketConverter::convert("");
        } catch (const IOFailure&) {
            FAIL() << "an I/O handler caught a CryptoException";
        } catch (const InvalidInputFailure&) {
            FAIL() << "an invalid-input handler caught a CryptoException";
        }
    } catch (const CryptoException&) {
        caughtAsCrypto = true;
    }
    EXPECT_TRUE(caughtAsCrypto);
}

}  // namespace
}  // namespace rq7150
