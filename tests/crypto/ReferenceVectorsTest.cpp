// Interoperability with reference data computed by an independent implementation.
#include "CryptoTestSupport.h"

#include "common/InvalidInputFailure.h"
#include "crypto/AsymmetricCipher.h"
#include "crypto/Base64.h"
#include "crypto/CryptoException.h"
#include "crypto/CryptoPacket.h"
#include "crypto/CryptoPacketConverter.h"
#include "crypto/InvalidKeyFailure.h"
#include "crypto/RSAKeyPairGenerator.h"
#include "crypto/SymmetricKeyFactory.h"

#include <gtest/gtest.h>

namespace rq7150 {
namespace {

using test::failureOf;
using test::fromHex;
using test::messageOf;
using test::referenceVectors;
using test::vectorString;

// The reference points into the value that referenceVectors() gives and copies nothing, so that
// value must outlive the loops that use it. A missing key throws from at() and fails the test.
const boost::json::array& vectorList(std::string_view key) { return referenceVectors().as_object().at(key).as_array(); }

std::string recipientPrivateKey() {
    return vectorString(referenceVectors().as_object().at("rsaKeyPair"), "privateKeyPkcs8Base64");
}

// Keeps an absent array apart from one that is present: JSON null gives no value, and anything
// else must be a string of hex digits. The hash cases need absent arrays as input.
std::optional<Bytes> optionalHex(const boost::json::value& value) {
    if (value.is_null()) return std::nullopt;
    return fromHex(value.as_string());
}

TEST(ReferenceVectors, EveryPacketDecryptsToItsPlaintext) {
    const std::string privateKeyText = recipientPrivateKey();
    // The key is held both as text and parsed, because decrypt() accepts either and both ways must
    // give the same plaintext.
    const RSAPrivateKey privateKey = RSAKeyPairGenerator().getPrivateKeyFromBase64String(privateKeyText);
    for (const auto& entry : vectorList("packets")) {
        const std::string name = vectorString(entry, "name");
        // convert() works in both directions by overload: given text it reads a packet, given a
        // packet it writes text.
        const CryptoPacket packet = CryptoPacketConverter::convert(vectorString(entry, "packetText"));
        const Bytes expected = fromHex(vectorString(entry, "plaintextHex"));
        EXPECT_EQ(AsymmetricCipher().decrypt(packet, privateKeyText), expected) << name;
        EXPECT_EQ(AsymmetricCipher().decrypt(packet, privateKey), expected) << name;
        // Our writer gives back the reference text for packets that the reference wrote.
        EXPECT_EQ(CryptoPacketConverter::convert(packet), vectorString(entry, "packetText")) << name;
    }
}

TEST(ReferenceVectors, EveryFailingPacketFailsWithItsMessageAndKind) {
    const RSAPrivateKey privateKey = RSAKeyPairGenerator().getPrivateKeyFromBase64String(recipientPrivateKey());
    for (const auto& entry : vectorList("failingPackets")) {
        const std::string name = vectorString(entry, "name");
        // Read outside failureOf(): the text of these packets must itself be valid, and an
        // exception here fails the test instead of passing for the expected decryption failure.
        const CryptoPacket packet = CryptoPacketConverter::convert(vectorString(entry, "packetText"));
        const std::exception_ptr failure = failureOf([&] { AsymmetricCipher().decrypt(packet, privateKey); });
        ASSERT_TRUE(isKind<CryptoException>(failure)) << name;
        EXPECT_EQ(messageOf(failure), vectorString(entry, "expectedMessage")) << name;
        // The cause names the kind of lower failure, as the reference met it.
        const std::string kind = vectorString(entry, "failureKind");
        // The last branch takes every kind not named before it, so a new failureKind in the
        // vectors needs its own branch here, or it will be compared with IllegalBlockSizeFailure.
        // "bad padding", for example, selects BadPaddingFailure.
        const std::string expectedCause = kind == "invalid key"                   ? "InvalidKeyFailure"
                                          : kind == "invalid algorithm parameter" ? "InvalidAlgorithmParameterFailure"
                                          : kind == "bad padding"                 ? "BadPaddingFailure"
                                                                                  : "IllegalBlockSizeFailure";
        // Without a cause there is no type to name, so the test stops here instead of going on to
        // typeNameOf().
        ASSERT_TRUE(test::causeOf(failure)) << name;
        EXPECT_EQ(test::typeNameOf(test::causeOf(failure)), expectedCause) << name;
    }
}

TEST(ReferenceVectors, EmptyEncryptedDataIsRejectedAsUndecryptable) {
    const std::string privateKeyText = recipientPrivateKey();
    for (const auto& entry : vectorList("implementationDependentPackets")) {
        const CryptoPacket packet = CryptoPacketConverter::convert(vectorString(entry, "packetText"));
        const std::exception_ptr failure = failureOf([&] { AsymmetricCipher().decrypt(packet, privateKeyText); });
        ASSERT_TRUE(isKind<CryptoException>(failure)) << vectorString(entry, "name");
        // Checked against the vector and then against the literal, so the two must also agree with
        // each other: a changed alternativeMessage in the data would not go unnoticed.
        EXPECT_EQ(messageOf(failure), vectorString(entry, "alternativeMessage"));
        EXPECT_EQ(messageOf(failure), "Failed to decrypt data");
    }
}

TEST(ReferenceVectors, PacketTextCases) {
    for (const auto& entry : vectorList("packetTextCases")) {
        const auto& object = entry.as_object();
        const std::string name = vectorString(entry, "name");
        const std::string text = vectorString(entry, "text");
        // An entry has one of three shapes: "fields" for text that must be read, "error" for text
        // that fails with that message, and otherwise "base64Error" for text whose Base64 is
        // invalid. if_contains() gives null when the member is absent, which leads on to the next
        // shape.
        if (const auto* fields = object.if_contains("fields")) {
            // The constructor takes the data, the encrypted key and the initialization vector by
            // position. All three are byte arrays, so the compiler would not notice a swap.
            const CryptoPacket expected(fromHex(vectorString(*fields, "encryptedData")),
                                        fromHex(vectorString(*fields, "encryptedSymmetricKey")),
                                        fromHex(vectorString(*fields, "symmetricCipherInitializationVector")));
            const CryptoPacket read = CryptoPacketConverter::convert(text);
            EXPECT_EQ(read, expected) << name;
            // Several texts may read as the same packet, but the writer produces a single form.
            // The way back to the same text is therefore demanded only of entries marked
            // canonical.
            if (object.at("canonical").as_bool()) {
                EXPECT_EQ(CryptoPacketConverter::convert(read), text) << name;
            }
        } else if (object.contains("error")) {
            const std::exception_ptr failure = failureOf([&] { CryptoPacketConverter::convert(text); });
            ASSERT_TRUE(isKind<CryptoException>(failure)) << name;
            EXPECT_EQ(messageOf(failure), vectorString(entry, "error")) << name;
            // This failure stands alone, unlike the decryption failures above, which carry a lower
            // failure as their cause.
            EXPECT_FALSE(test::causeOf(failure)) << name;
        } else {
            // Also guards the data: an entry with none of the three members makes at() throw, and
            // one with the flag set to false stops here, so neither is taken for a Base64 case.
            ASSERT_TRUE(object.at("base64Error").as_bool()) << name;
            const std::exception_ptr failure = failureOf([&] { CryptoPacketConverter::convert(text); });
            EXPECT_TRUE(isKind<InvalidInputFailure>(failure)) << name;
            // The decoder's failure has to come through convert() as it is, not wrapped in a
            // CryptoException, so callers can tell bad Base64 from a bad packet layout.
            EXPECT_FALSE(isKind<CryptoException>(failure)) << name;
        }
    }
}

TEST(ReferenceVectors, Base64DecoderCases) {
    for (const auto& entry : vectorList("base64DecoderCases")) {
        const std::string name = vectorString(entry, "name");
        const std::string input = vectorString(entry, "input");
        // The flag decides which members are read: "hex" is needed only for accepted input, and a
        // rejected entry may leave it out.
        if (entry.as_object().at("accepted").as_bool()) {
            EXPECT_EQ(Base64::decode(input), fromHex(vectorString(entry, "hex"))) << name;
        } else {
            EXPECT_TRUE(isKind<InvalidInputFailure>(failureOf([&] { Base64::decode(input); }))) << name;
        }
    }
}

TEST(ReferenceVectors, TripleDesParityCases) {
    const SymmetricKeyFactory factory;
    for (const auto& entry : vectorList("desParityCases")) {
        const std::string name = vectorString(entry, "name");
        const Bytes input = fromHex(vectorString(entry, "inputHex"));
        // The presence of "invalidKey" alone marks input that must be rejected; its value is not
        // read.
        if (entry.as_object().contains("invalidKey")) {
            EXPECT_TRUE(isKind<InvalidKeyFailure>(failureOf([&] { factory.generateKey(input); }))) << name;
        } else {
            // The expected output is the key after the parity adjustment, so it may differ from
            // the input in the lowest bit of a byte: 0x03 comes back as 0x02.
            EXPECT_EQ(factory.getRawKey(factory.generateKey(input)), fromHex(vectorString(entry, "outputHex"))) << name;
        }
    }
}

TEST(ReferenceVectors, HashCases) {
    const auto& hashCases = referenceVectors().as_object().at("hashCases").as_object();
    for (const auto& entry : hashCases.at("byteStrings").as_array()) {
        const auto& object = entry.as_object();
        // to_number() throws when the value does not fit a signed 32-bit integer, so hashes must
        // be stored in the vectors as signed numbers. One written as unsigned, such as 4294967295
        // for -1, fails instead of wrapping.
        EXPECT_EQ(CryptoPacket::hashOf(optionalHex(object.at("bytesHex"))), object.at("hash").to_number<std::int32_t>())
            << vectorString(entry, "name");
    }
    for (const auto& entry : hashCases.at("records").as_array()) {
        const auto& object = entry.as_object();
        // Any of the three arrays may be null in the vectors, so the hash of a packet with absent
        // parts is covered as well.
        const CryptoPacket packet(optionalHex(object.at("encryptedData")),
                                  optionalHex(object.at("encryptedSymmetricKey")),
                                  optionalHex(object.at("symmetricCipherInitializationVector")));
        EXPECT_EQ(packet.hashCode(), object.at("hash").to_number<std::int32_t>()) << vectorString(entry, "name");
    }
}

TEST(ReferenceVectors, KeysOfAnotherAlgorithmAreRejected) {
    const auto& vectors = referenceVectors().as_object();
    const RSAKeyPairGenerator reader;
    const std::exception_ptr publicFailure =
        failureOf([&] { reader.getPublicKeyFromBase64String(vectorString(vectors, "ecPublicKeySpkiBase64")); });
    ASSERT_TRUE(isKind<CryptoException>(publicFailure));
    EXPECT_EQ(messageOf(publicFailure), "Failed to generate public key");
    // Only the presence of a cause is required here, not its type.
    EXPECT_TRUE(test::causeOf(publicFailure));
    const std::exception_ptr privateFailure =
        failureOf([&] { reader.getPrivateKeyFromBase64String(vectorString(vectors, "ecPrivateKeyPkcs8Base64")); });
    ASSERT_TRUE(isKind<CryptoException>(privateFailure));
    EXPECT_EQ(messageOf(privateFailure), "Failed to generate private key");
    // And encrypting for an EC key fails while reading it, before any cipher work.
    const std::exception_ptr encryptFailure = failureOf([&] {
        // The same EC key text as above now enters through encrypt(), which has to pass on the key
        // reader's own message unchanged.
        AsymmetricCipher().encrypt(Bytes{1, 2, 3}, vectorString(vectors, "ecPublicKeySpkiBase64"));
    });
    EXPECT_EQ(messageOf(encryptFailure), "Failed to generate public key");
}

TEST(ReferenceVectors, OurPacketsDecryptWithTheReferenceKeyAndBack) {
    const auto& keyPair = referenceVectors().as_object().at("rsaKeyPair");
    // The payload mixes a zero byte with bytes on both sides of the sign boundary, 7f and 80, so
    // handling it as a C string or as signed characters would show.
    const Bytes payload = fromHex("00ff7f80");
    const CryptoPacket packet = AsymmetricCipher().encrypt(payload, vectorString(keyPair, "publicKeySpkiBase64"));
    const std::string text = CryptoPacketConverter::convert(packet);
    // The packet goes through its text form on the way, so writing, reading and decrypting must
    // all keep the bytes for the payload to come back.
    EXPECT_EQ(AsymmetricCipher().decrypt(CryptoPacketConverter::convert(text),
                                         vectorString(keyPair, "privateKeyPkcs8Base64")),
              payload);
}

}  // namespace
}  // namespace rq7150
