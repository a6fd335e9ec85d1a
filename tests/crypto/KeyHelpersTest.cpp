/*
 * Checks how Triple DES and RSA keys are made, read and written, and how secret text is moved. Two
 * failure paths recur: text that is not Base64 surfaces as InvalidInputFailure from the decoder,
 * while text that decodes to something other than the wanted key surfaces as CryptoException with
 * InvalidKeySpecFailure as its cause. Malformed private keys are derived from the reference key:
 * referenceRsaKeyContent() extracts its body, the test changes one detail, and derElement() and
 * rsaKeyInfoText() wrap the result again. failureOf() hands back the exception, so that one
 * failure can be checked for kind, message and cause.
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

#include <openssl/x509.h>

#include <bit>
#include <initializer_list>

namespace rq7150 {
namespace {

using test::failureOf;
using test::messageOf;

std::string referenceKey(std::string_view which) {
    return test::vectorString(test::referenceVectors().as_object().at("rsaKeyPair"), which);
}

// Decodes first and encodes again, so that the result is still valid Base64 and a reader has to
// reject it for the two bytes after the key, not for its characters.
std::string withExcessBytes(const std::string& keyText) {
    Bytes bytes = Base64::decode(keyText);
    bytes.push_back(0);
    bytes.push_back(0);
    return Base64::encode(bytes);
}

// An empty array passes, so a caller that cares about the length has to check it separately.
bool allOddParity(const Bytes& bytes) {
    for (const std::uint8_t byte : bytes) {
        if (std::popcount(byte) % 2 == 0) return false;
    }
    return true;
}

TEST(SymmetricKeyFactory, SetsOddParityInEveryByte) {
    const SymmetricKeyFactory factory;
    // Odd parity means an odd number of one bits in each byte, reached by flipping the lowest bit
    // where needed: 0x00 has none and becomes 0x01, 0xFF has eight and becomes 0xFE, 0x03 has two
    // and becomes 0x02.
    EXPECT_EQ(factory.getRawKey(factory.generateKey(Bytes(24, 0x00))), Bytes(24, 0x01));
    EXPECT_EQ(factory.getRawKey(factory.generateKey(Bytes(24, 0xFF))), Bytes(24, 0xFE));
    EXPECT_EQ(factory.getRawKey(factory.generateKey(Bytes(24, 0x03))), Bytes(24, 0x02));
}

TEST(SymmetricKeyFactory, UsesTheFirst24BytesAndRejectsFewer) {
    const SymmetricKeyFactory factory;
    Bytes longer(32);
    // 37 is odd, so the 32 values stay distinct modulo 256, and a key taken from any other part of
    // the buffer would differ from the one made of the first 24.
    for (std::size_t index = 0; index < longer.size(); ++index) longer[index] = static_cast<std::uint8_t>(index * 37);
    const Bytes first24(longer.begin(), longer.begin() + 24);
    EXPECT_EQ(factory.generateKey(longer), factory.generateKey(first24));
    // Byte 0 is a useful probe: 0x00 has even parity, so an adjustment made in place would have
    // turned it into 0x01.
    EXPECT_EQ(longer[0], 0);  // the input is not changed

    const std::exception_ptr failure = failureOf([&] { factory.generateKey(Bytes(23, 0x01)); });
    EXPECT_TRUE(isKind<InvalidKeyFailure>(failure));
    EXPECT_FALSE(isKind<CryptoException>(failure));
    EXPECT_FALSE(isKind<IllegalStateFailure>(failure));
}

TEST(SymmetricKeyFactory, RawKeyIsANewBufferEachTime) {
    const SymmetricKeyFactory factory;
    // 0x01 already has odd parity, so the key holds the input unchanged and the later comparisons
    // can use the same value.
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
    // A generator that gave a fixed key would pass the size and parity checks above; this
    // comparison catches it. Parity leaves seven free bits in a byte, 168 in the whole key, so two
    // random keys do not meet by chance in practice.
    EXPECT_NE(first, second);
}

TEST(RSAKeyPairGenerator, ReadsTheReferenceKeysAndWritesThemBack) {
    const RSAKeyPairGenerator reader;
    EXPECT_EQ(reader.getPublicKeyFromBase64String(referenceKey("publicKeySpkiBase64")).toBase64(),
              referenceKey("publicKeySpkiBase64"));
    // The view points into the temporary that toBase64() returns, which lives until the comparison
    // is done. Don't keep such a view in a variable of its own.
    EXPECT_EQ(reader.getPrivateKeyFromBase64String(referenceKey("privateKeyPkcs8Base64")).toBase64().view(),
              referenceKey("privateKeyPkcs8Base64"));
}

TEST(RSAKeyPairGenerator, KeyTextThatIsNotBase64FailsInTheDecoder) {
    const RSAKeyPairGenerator reader;
    const std::string publicKey = referenceKey("publicKeySpkiBase64");
    // Four copies, each broken in one way: a character replaced with the length kept, a character
    // appended, and the two characters that belong to the URL-safe alphabet but not to the
    // standard one.
    std::vector<std::string> brokenTexts(4, publicKey);
    brokenTexts[0][64] = '\n';  // a line break in place of one character
    brokenTexts[1].push_back(' ');
    brokenTexts[2][0] = '-';
    brokenTexts[3][0] = '_';
    for (const std::string& broken : brokenTexts) {
        const std::exception_ptr publicFailure = failureOf([&] { reader.getPublicKeyFromBase64String(broken); });
        EXPECT_TRUE(isKind<InvalidInputFailure>(publicFailure));
        EXPECT_FALSE(isKind<CryptoException>(publicFailure));
        // The public key's text serves here too: decoding fails before it matters which kind of
        // key the bytes hold.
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
    // These texts get past the Base64 decoder, so the failure has to come from reading the key.
    // Each valid key is offered to the reader of the other kind, and "AAAA" decodes to three zero
    // bytes.
    const std::vector<Case> cases = {{"", true},
                                     {"", false},
                                     {privateKey, true},
                                     {publicKey, false},
                                     {"AAAA", true},
                                     {"AAAA", false},
                                     // A valid key followed by excess bytes is not a key encoding.
                                     {withExcessBytes(publicKey), true},
                                     {withExcessBytes(privateKey), false}};
    for (const Case& c : cases) {
        const std::exception_ptr failure = failureOf([&] {
            if (c.readAsPublic) {
                reader.getPublicKeyFromBase64String(c.text);
            } else {
                reader.getPrivateKeyFromBase64String(c.text);
            }
        });
        // Stops at the first case with the wrong kind of failure, since the message and cause
        // checked next belong to a CryptoException.
        ASSERT_TRUE(isKind<CryptoException>(failure)) << c.text;
        EXPECT_EQ(messageOf(failure),
                  c.readAsPublic ? "Failed to generate public key" : "Failed to generate private key");
        EXPECT_TRUE(isKind<InvalidKeySpecFailure>(test::causeOf(failure)));
    }
}

// One DER element: the tag, the length in its shortest form, the content.
Bytes derElement(std::uint8_t tag, const Bytes& content) {
    Bytes element = {tag};
    if (content.size() < 0x80) {
        element.push_back(static_cast<std::uint8_t>(content.size()));
    } else {
        // 0x82 announces two length bytes, the high one first: content of 1190 bytes is written as
        // 82 04 A6 and then the content.
        element.push_back(0x82);
        element.push_back(static_cast<std::uint8_t>(content.size() >> 8));
        element.push_back(static_cast<std::uint8_t>(content.size()));
    }
    element.insert(element.end(), content.begin(), content.end());
    return element;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The text of a PrivateKeyInfo for rsaEncryption around the given RSAPrivateKey bytes.
std::string rsaKeyInfoText(const Bytes& rsaPrivateKey) {
    const Bytes version = {0x02, 0x01, 0x00};
    const Bytes algorithm = test::fromHex("300d06092a864886f70d0101010500");
    // The key bytes go into the OCTET STRING (tag 0x04) unchecked, with the outer lengths computed
    // around them. A malformed key thus sits in a well-formed wrapper, and the reader has to look
    // inside to find what is wrong.
    return Base64::encode(derElement(0x30, concat({version, algorithm, derElement(0x04, rsaPrivateKey)})));
}

// The content of the reference key's RSAPrivateKey SEQUENCE: version 0 and the eight numbers.
Bytes referenceRsaKeyContent() {
    const Bytes der = Base64::decode(referenceKey("privateKeyPkcs8Base64"));
    // d2i_PKCS8_PRIV_KEY_INFO advances the pointer it is given, so it gets a separate variable.
    const unsigned char* in = der.data();
    const Pkcs8KeyInfoPtr keyInfo(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &in, static_cast<long>(der.size())));
    const unsigned char* rsaKey = nullptr;
    int length = 0;
    // The get0 call lends a pointer into keyInfo and passes no ownership. keyInfo must therefore
    // stay alive until the bytes are copied in the return statement.
    EXPECT_EQ(PKCS8_pkey_get0(nullptr, &rsaKey, &length, nullptr, keyInfo.get()), 1);
    EXPECT_EQ(rsaKey[0], 0x30);
    EXPECT_EQ(rsaKey[1], 0x82);  // a 2048-bit key: two length bytes
    // Skips the four header bytes, 30 82 and the two length bytes, so the result starts at the tag
    // of the version number.
    return Bytes(rsaKey + 4, rsaKey + length);
}

TEST(RSAKeyPairGenerator, PrivateKeyMustBeOneStrictTwoPrimeRSAPrivateKey) {
    const RSAKeyPairGenerator reader;
    const Bytes content = referenceRsaKeyContent();
    // The unchanged content must be accepted and written back as the reference text. This shows
    // that the helpers build a valid key, so the rejections below come from the change made in
    // each case.
    ASSERT_EQ(reader.getPrivateKeyFromBase64String(rsaKeyInfoText(derElement(0x30, content))).toBase64().view(),
              referenceKey("privateKeyPkcs8Base64"));

    Bytes multiPrimeVersion = content;
    // The content begins with the version element 02 01 00, so index 2 is its value byte.
    multiPrimeVersion[2] = 0x01;
    Bytes negativeModulus = content;
    ASSERT_EQ(negativeModulus[7], 0x00);  // 02 82 01 01 00: the modulus after its sign byte
    // DER integers are two's complement: a first byte with its top bit set makes the number
    // negative.
    negativeModulus[7] = 0x80;
    // 02 81 01 00 is the same version 0 with its length of 1 spelled in two bytes, which BER
    // allows and DER does not. The rest is copied from index 3, just after the original element.
    const Bytes longFormVersion = concat({{0x02, 0x81, 0x01, 0x00}, Bytes(content.begin() + 3, content.end())});
    // The public exponent 65537 with a needless leading zero.
    const auto exponent = content.begin() + 3 + 4 + 257;
    // The version takes 3 bytes, the modulus header 4 and the modulus with its sign byte 257, so
    // the exponent starts at offset 264. This check stops the test if the layout differs, before
    // the edits below cut in the wrong place.
    ASSERT_EQ(Bytes(exponent, exponent + 5), Bytes({0x02, 0x03, 0x01, 0x00, 0x01}));
    const Bytes paddedExponent = concat(
        {Bytes(content.begin(), exponent), {0x02, 0x04, 0x00, 0x01, 0x00, 0x01}, Bytes(exponent + 5, content.end())});
    const Bytes wholeKey = derElement(0x30, content);
    // A coefficient of 128 bytes has a 3-byte header, 131 in all. With a sign byte it takes 132,
    // and the cut then leaves its lone tag behind. Either way the number is incomplete, while
    // derElement() writes an outer length that fits the shortened content.
    const Bytes withoutCoefficient(content.begin(), content.end() - 131);  // most or all of the coefficient
    EVP_PKEY* ecKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    ASSERT_NE(ecKey, nullptr);
    const EvpPkeyPtr ecKeyOwner(ecKey);
    const Pkcs8KeyInfoPtr ecKeyInfo(EVP_PKEY2PKCS8(ecKey));
    // Starting from null makes i2d allocate the buffer itself; the caller then owns it and frees
    // it with OPENSSL_free once the bytes are copied.
    unsigned char* ecDer = nullptr;
    const int ecDerLength = i2d_PKCS8_PRIV_KEY_INFO(ecKeyInfo.get(), &ecDer);
    const std::string ecKeyText = Base64::encode(Bytes(ecDer, ecDer + ecDerLength));
    OPENSSL_free(ecDer);

    // The name labels a failing case in the output. In "truncated" the inner length still promises
    // the byte that was cut off, while the wrapper's own lengths are right; "bytes after the key"
    // puts the extra byte inside the OCTET STRING.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"multi-prime version", rsaKeyInfoText(derElement(0x30, multiPrimeVersion))},
        {"negative number", rsaKeyInfoText(derElement(0x30, negativeModulus))},
        {"long-form length", rsaKeyInfoText(derElement(0x30, longFormVersion))},
        {"padded number", rsaKeyInfoText(derElement(0x30, paddedExponent))},
        {"a number missing", rsaKeyInfoText(derElement(0x30, withoutCoefficient))},
        {"an element too many", rsaKeyInfoText(derElement(0x30, concat({content, {0x02, 0x01, 0x05}})))},
        {"bytes after the key", rsaKeyInfoText(concat({wholeKey, {0x00}}))},
        {"indefinite length", rsaKeyInfoText(concat({{0x30, 0x80}, content, {0x00, 0x00}}))},
        {"truncated", rsaKeyInfoText(Bytes(wholeKey.begin(), wholeKey.end() - 1))},
        {"empty key", rsaKeyInfoText({0x30, 0x00})},
        {"no key", rsaKeyInfoText({})},
        {"an EC key", ecKeyText},
    };
    for (const auto& [name, text] : cases) {
        const std::exception_ptr failure = failureOf([&] { reader.getPrivateKeyFromBase64String(text); });
        ASSERT_TRUE(isKind<CryptoException>(failure)) << name;
        EXPECT_EQ(messageOf(failure), "Failed to generate private key") << name;
        EXPECT_TRUE(isKind<InvalidKeySpecFailure>(test::causeOf(failure))) << name;
    }
}

TEST(RSAKeyPair, GeneratesA2048BitPairWhoseTextsReadBack) {
    const RSAKeyPair pair = RSAKeyPair::generate();
    EXPECT_EQ(EVP_PKEY_get_bits(pair.publicKey().nativeHandle()), 2048);
    const std::string publicText = pair.publicKey().toBase64();
    // 294 DER bytes form 98 groups of three, and 98 times 4 characters is 392, without padding.
    EXPECT_EQ(publicText.size(), 392U);
    const RSAKeyPairGenerator reader;
    EXPECT_EQ(reader.getPublicKeyFromBase64String(publicText).toBase64(), publicText);
    const SecretText privateText = pair.privateKey().toBase64();
    EXPECT_EQ(reader.getPrivateKeyFromBase64String(privateText.view()).toBase64().view(), privateText.view());
    // The public half carries no private numbers: it does not read as a private key.
    EXPECT_TRUE(isKind<CryptoException>(failureOf([&] { reader.getPrivateKeyFromBase64String(publicText); })));
}

TEST(RSAKeyTypes, RejectKeysOfAnotherAlgorithm) {
    EVP_PKEY* ecKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    ASSERT_NE(ecKey, nullptr);
    // The EvpPkeyPtr takes over ecKey inside the lambda, so the lambda may run only once and ecKey
    // must not be used or freed afterwards.
    EXPECT_TRUE(isKind<InvalidInputFailure>(failureOf([&] { RSAPublicKey{EvpPkeyPtr(ecKey)}; })));
    EXPECT_TRUE(isKind<InvalidInputFailure>(failureOf([] { RSAPrivateKey{EvpPkeyPtr()}; })));
}

TEST(SecretText, MovesItsStorage) {
    SecretText text(3);
    text.data()[0] = 'a';
    text.data()[1] = 'b';
    text.data()[2] = 'c';
    SecretText moved(std::move(text));
    EXPECT_EQ(moved.view(), "abc");
    // The move has to reset the length along with the storage, or the old object would still
    // describe three characters it no longer owns.
    EXPECT_EQ(text.view(), "");  // NOLINT(bugprone-use-after-move): the moved-from state is part of the contract
}

}  // namespace
}  // namespace rq7150
