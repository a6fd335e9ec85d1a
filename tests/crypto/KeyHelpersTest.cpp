/*
 * Checks the Triple DES key factory, the RSA key readers and generator, and the move behaviour of
 * SecretText. Most cases go there and back: a key is built or read, written out again and compared
 * with what went in. Rejected input is run through failureOf, and the tests then look at the kind
 * of the failure, since malformed Base64, short keys and wrong key encodings are reported as
 * different kinds.
 */
#include "CryptoTestSupport.h"

#include "common/IllegalStateFailure.h"
#include "common/InvalidInputFailure.h"
#include "crypto/Base64.h"
#include "crypto/CryptoException.h"
#include "crypto/InvalidKeyFailure.h"
#include "crypto/InvalidKeySpecFailure.h"
#include "crypto/RSAKeyPair.h"
#include "crypto/RSAKeyPairGenerator.h"
#include "crypto/SymmetricKeyFactory.h"

#include <gtest/gtest.h>

#include <bit>

namespace rq7150 {
namespace {

using test::failureOf;
using test::messageOf;

std::string referenceKey(std::string_view which) {
    return test::vectorString(test::referenceVectors().as_object().at("rsaKeyPair"), which);
}

// The zeros are added to the decoded bytes and the result is encoded again, so the text stays
// valid Base64. A failure on it therefore comes from reading the key and not from the decoder.
std::string withExcessBytes(const std::string& keyText) {
    Bytes bytes = Base64::decode(keyText);
    bytes.push_back(0);
    bytes.push_back(0);
    return Base64::encode(bytes);
}

// Odd parity means an odd number of set bits in a byte. Empty input passes, so callers need a
// separate check of the size.
bool allOddParity(const Bytes& bytes) {
    for (const std::uint8_t byte : bytes) {
        if (std::popcount(byte) % 2 == 0) return false;
    }
    return true;
}

TEST(SymmetricKeyFactory, SetsOddParityInEveryByte) {
    const SymmetricKeyFactory factory;
    // Only the lowest bit gives way: 0x00 has no bits set and becomes 0x01, 0xFF has eight and
    // becomes 0xFE, 0x03 has two and becomes 0x02.
    EXPECT_EQ(factory.getRawKey(factory.generateKey(Bytes(24, 0x00))), Bytes(24, 0x01));
    EXPECT_EQ(factory.getRawKey(factory.generateKey(Bytes(24, 0xFF))), Bytes(24, 0xFE));
    EXPECT_EQ(factory.getRawKey(factory.generateKey(Bytes(24, 0x03))), Bytes(24, 0x02));
}

TEST(SymmetricKeyFactory, UsesTheFirst24BytesAndRejectsFewer) {
    const SymmetricKeyFactory factory;
    Bytes longer(32);
    // The cast wraps modulo 256, so index 7 gives 259 - 256 = 3. Byte 0 is 0x00, which has even
    // parity, so an adjustment made in place would show up there as 0x01.
    for (std::size_t index = 0; index < longer.size(); ++index) longer[index] = static_cast<std::uint8_t>(index * 37);
    const Bytes first24(longer.begin(), longer.begin() + 24);
    EXPECT_EQ(factory.generateKey(longer), factory.generateKey(first24));
    EXPECT_EQ(longer[0], 0);  // the input is not changed

    const std::exception_ptr failure = failureOf([&] { factory.generateKey(Bytes(23, 0x01)); });
    // The three checks together pin the kind: a short key is an InvalidKeyFailure, and that type
    // must not be derived from either of the other two.
    EXPECT_TRUE(isKind<InvalidKeyFailure>(failure));
    EXPECT_FALSE(isKind<CryptoException>(failure));
    EXPECT_FALSE(isKind<IllegalStateFailure>(failure));
}

TEST(SymmetricKeyFactory, RawKeyIsANewBufferEachTime) {
    const SymmetricKeyFactory factory;
    // 0x01 has odd parity already, so the key holds exactly the bytes passed in and the later
    // comparisons need no adjusted values.
    const TripleDesKey key = factory.generateKey(Bytes(24, 0x01));
    Bytes raw = factory.getRawKey(key);
    raw[0] = 0x77;
    EXPECT_EQ(factory.getRawKey(key), Bytes(24, 0x01));
    EXPECT_EQ(key.bytes()[0], 0x01);
}

TEST(SymmetricKeyFactory, RandomKeysHaveOddParityAndDiffer) {
    const SymmetricKeyFactory factory;
    const Bytes first = factory.getRawKey(factory.generateRandomKey());
    const Bytes second = factory.getRawKey(factory.generateRandomKey());
    EXPECT_EQ(first.size(), 24U);
    EXPECT_TRUE(allOddParity(first));
    EXPECT_TRUE(allOddParity(second));
    // With one bit of each byte fixed by parity, 24 * 7 = 168 bits remain free, so two random keys
    // do not match by chance in practice.
    EXPECT_NE(first, second);
}

TEST(RSAKeyPairGenerator, ReadsTheReferenceKeysAndWritesThemBack) {
    const RSAKeyPairGenerator reader;
    EXPECT_EQ(reader.getPublicKeyFromBase64String(referenceKey("publicKeySpkiBase64")).toBase64(),
              referenceKey("publicKeySpkiBase64"));
    // The private key's text comes back as a SecretText, so it is compared through view().
    EXPECT_EQ(reader.getPrivateKeyFromBase64String(referenceKey("privateKeyPkcs8Base64")).toBase64().view(),
              referenceKey("privateKeyPkcs8Base64"));
}

TEST(RSAKeyPairGenerator, KeyTextThatIsNotBase64FailsInTheDecoder) {
    const RSAKeyPairGenerator reader;
    const std::string publicKey = referenceKey("publicKeySpkiBase64");
    // Each copy is broken in its own way: three keep their length and one grows by a character.
    // '-' and '_' belong to the URL-safe Base64 alphabet, so a decoder that accepted both
    // alphabets would fail this test.
    std::vector<std::string> brokenTexts(4, publicKey);
    brokenTexts[0][64] = '\n';  // a line break in place of one character
    brokenTexts[1].push_back(' ');
    brokenTexts[2][0] = '-';
    brokenTexts[3][0] = '_';
    for (const std::string& broken : brokenTexts) {
        const std::exception_ptr publicFailure = failureOf([&] { reader.getPublicKeyFromBase64String(broken); });
        EXPECT_TRUE(isKind<InvalidInputFailure>(publicFailure));
        EXPECT_FALSE(isKind<CryptoException>(publicFailure));
        // The text was made from a public key, which does not matter here: decoding fails before
        // the bytes are looked at as a key.
        EXPECT_TRUE(isKind<InvalidInputFailure>(failureOf([&] { reader.getPrivateKeyFromBase64String(broken); })));
    }
}

TEST(RSAKeyPairGenerator, BytesThatAreNotSuchAKeyFailAsCryptoException) {
    const RSAKeyPairGenerator reader;
    const std::string publicKey = referenceKey("publicKeySpkiBase64");
    const std::string privateKey = referenceKey("privateKeyPkcs8Base64");
    struct Case {
        std::string text;
        bool readAsPublic;
    };
    // These texts get past the Base64 decoder, so the key parser has to refuse them. "AAAA"
    // decodes to three zero bytes, and the swapped entries hand a valid key to the reader of the
    // other half.
    const std::vector<Case> cases = {
        {"", true}, {"", false}, {privateKey, true}, {publicKey, false}, {"AAAA", true}, {"AAAA", false},
        // A valid key followed by excess bytes is not a key encoding.
        {withExcessBytes(publicKey), true}, {withExcessBytes(privateKey), false}};
    for (const Case& c : cases) {
        const std::exception_ptr failure = failureOf([&] {
            if (c.readAsPublic) {
                reader.getPublicKeyFromBase64String(c.text);
            } else {
                reader.getPrivateKeyFromBase64String(c.text);
            }
        });
        // Message and cause mean something only for this kind, so a mismatch ends the test here
        // and prints the text concerned.
        ASSERT_TRUE(isKind<CryptoException>(failure)) << c.text;
        EXPECT_EQ(messageOf(failure), c.readAsPublic ? "Failed to generate public key" : "Failed to generate private key");
        EXPECT_TRUE(isKind<InvalidKeySpecFailure>(test::causeOf(failure)));
    }
}

TEST(RSAKeyPair, GeneratesA2048BitPairWhoseTextsReadBack) {
    const RSAKeyPair pair = RSAKeyPair::generate();
    EXPECT_EQ(EVP_PKEY_get_bits(pair.publicKey().nativeHandle()), 2048);
    const std::string publicText = pair.publicKey().toBase64();
    // A 2048-bit public key with the usual exponent 65537 takes 294 bytes in this encoding, and
    // 294 / 3 * 4 = 392 characters without padding.
    EXPECT_EQ(publicText.size(), 392U);
    const RSAKeyPairGenerator reader;
    EXPECT_EQ(reader.getPublicKeyFromBase64String(publicText).toBase64(), publicText);
    const SecretText privateText = pair.privateKey().toBase64();
    EXPECT_EQ(reader.getPrivateKeyFromBase64String(privateText.view()).toBase64().view(), privateText.view());
    // The public half carries no private numbers: it does not read as a private key.
    EXPECT_TRUE(isKind<CryptoException>(failureOf([&] { reader.getPrivateKeyFromBase64String(publicText); })));
}

TEST(RSAKeyTypes, RejectKeysOfAnotherAlgorithm) {
    // The call returns a raw pointer that the test owns. The EvpPkeyPtr built in the lambda takes
    // it over, so it must not be wrapped or freed a second time.
    EVP_PKEY* ecKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    ASSERT_NE(ecKey, nullptr);
    EXPECT_TRUE(isKind<InvalidInputFailure>(failureOf([&] { RSAPublicKey{EvpPkeyPtr(ecKey)}; })));
    // An empty handle has to be refused by the constructor as well, with the same kind as a key of
    // the wrong algorithm.
    EXPECT_TRUE(isKind<InvalidInputFailure>(failureOf([] { RSAPrivateKey{EvpPkeyPtr()}; })));
}

TEST(SecretText, MovesItsStorage) {
    // The size is set at construction and the characters are then written through data(), with no
    // terminator: view() must give exactly three.
    SecretText text(3);
    text.data()[0] = 'a';
    text.data()[1] = 'b';
    text.data()[2] = 'c';
    SecretText moved(std::move(text));
    EXPECT_EQ(moved.view(), "abc");
    EXPECT_EQ(text.view(), "");  // NOLINT(bugprone-use-after-move): the moved-from state is part of the contract
}

}  // namespace
}  // namespace rq7150
