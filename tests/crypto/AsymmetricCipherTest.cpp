#include "CryptoTestSupport.h"

#include "common/IllegalStateFailure.h"
#include "common/InvalidInputFailure.h"
#include "common/NullReferenceFailure.h"
#include "crypto/AsymmetricCipher.h"
#include "crypto/CryptoException.h"
#include "crypto/OpenSslHandles.h"
#include "crypto/RSAKeyPairGenerator.h"

#include <openssl/rsa.h>

#include <array>
#include <thread>

#include <gtest/gtest.h>

namespace rq7150 {
namespace {

using test::failureOf;
using test::messageOf;

// Takes one key text of a named pair from the shared reference vectors; at() throws if the pair is
// missing instead of giving an empty value.
std::string referenceKey(std::string_view pair, std::string_view which) {
    return test::vectorString(test::referenceVectors().as_object().at(pair), which);
}

class AsymmetricCipherTest : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration, so the texts and the reader have to
    // stand before the keys parsed from them. GoogleTest builds a new fixture for each test, so
    // nothing carries over.
    const std::string publicText = referenceKey("rsaKeyPair", "publicKeySpkiBase64");
    const std::string privateText = referenceKey("rsaKeyPair", "privateKeyPkcs8Base64");
    const RSAKeyPairGenerator reader;
    const RSAPublicKey publicKey = reader.getPublicKeyFromBase64String(publicText);
    const RSAPrivateKey privateKey = reader.getPrivateKeyFromBase64String(privateText);
    const AsymmetricCipher cipher{};

    // A packet with a key block of our choosing: `keyBlock` encrypted under the public key with
    // PKCS #1 v1.5, and the payload of a real packet.
    CryptoPacket packetWithKeyBlock(const Bytes& keyBlock) const {
        const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey.nativeHandle(), nullptr));
        // These checks are EXPECT, not ASSERT, because a failed ASSERT returns without a value and
        // so cannot stand in a function that returns a packet.
        EXPECT_EQ(EVP_PKEY_encrypt_init(context.get()), 1);
        EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING), 1);
        Bytes encrypted(256);
        // On input size is the room in the buffer, on output the number of bytes written. 256
        // bytes is one block of the reference key's 2048-bit modulus.
        std::size_t size = encrypted.size();
        EXPECT_EQ(EVP_PKEY_encrypt(context.get(), encrypted.data(), &size, keyBlock.data(), keyBlock.size()), 1);
        encrypted.resize(size);
        // The payload here is encrypted under a key of its own, unrelated to keyBlock. Such a
        // packet suits tests that fail before the data is decrypted, or that take just the key
        // field from it.
        const CryptoPacket real = cipher.encrypt(Bytes{1, 2, 3}, publicKey);
        return CryptoPacket(real.getEncryptedData(), encrypted, real.getSymmetricCipherInitializationVector());
    }

    // Decrypts with the fixture's private key, so that a test varies nothing but the packet.
    std::exception_ptr decryptFailure(const CryptoPacket& packet) const {
        return failureOf([&] { cipher.decrypt(packet, privateKey); });
    }
};

// A failed ASSERT leaves this helper but not the test that called it, so a loop goes on to its
// next case. The cause has to be present before its type name is asked for.
void expectCryptoFailure(const std::exception_ptr& failure, const std::string& message, const std::string& causeType) {
    ASSERT_TRUE(isKind<CryptoException>(failure)) << message;
    EXPECT_EQ(messageOf(failure), message);
    ASSERT_TRUE(test::causeOf(failure)) << message;
    EXPECT_EQ(test::typeNameOf(test::causeOf(failure)), causeType) << message;
}

TEST_F(AsymmetricCipherTest, RoundTripsWithKeyObjectsAndKeyTexts) {
    for (const std::size_t size : {0U, 1U, 7U, 8U, 9U, 1000U, 65537U}) {
        Bytes payload(size);
        for (std::size_t index = 0; index < size; ++index)
            payload[index] = static_cast<std::uint8_t>(index * 131 + size);
        EXPECT_EQ(cipher.decrypt(cipher.encrypt(payload, publicKey), privateKey), payload) << size;
        EXPECT_EQ(cipher.decrypt(cipher.encrypt(payload, publicText), privateText), payload) << size;
    }
}

TEST_F(AsymmetricCipherTest, PacketFieldSizes) {
    // Padding adds 1 to 8 bytes, so the data size is (size / 8 + 1) * 8. For 17 bytes that is (2 +
    // 1) * 8 = 24, and an empty payload still takes one block.
    for (const auto& [payloadSize, dataSize] : {std::pair{0U, 8U}, {7U, 8U}, {8U, 16U}, {17U, 24U}}) {
        const CryptoPacket packet = cipher.encrypt(Bytes(payloadSize, 0x42), publicKey);
        EXPECT_EQ(packet.getEncryptedData()->size(), dataSize) << payloadSize;
        EXPECT_EQ(packet.getEncryptedSymmetricKey()->size(), 256U);
        EXPECT_EQ(packet.getSymmetricCipherInitializationVector()->size(), 8U);
    }
}

// The payload and the public key are the same both times, so the differences have to come from a
// new symmetric key, a new vector and the random bytes of the RSA padding.
TEST_F(AsymmetricCipherTest, TwoEncryptionsDifferInEveryField) {
    const Bytes payload(40, 0x11);
    const CryptoPacket first = cipher.encrypt(payload, publicKey);
    const CryptoPacket second = cipher.encrypt(payload, publicKey);
    EXPECT_NE(first.getEncryptedData(), second.getEncryptedData());
    EXPECT_NE(first.getEncryptedSymmetricKey(), second.getEncryptedSymmetricKey());
    EXPECT_NE(first.getSymmetricCipherInitializationVector(), second.getSymmetricCipherInitializationVector());
}

TEST_F(AsymmetricCipherTest, WrongInitialisationVectorLengthFailsAtInitialisation) {
    const CryptoPacket packet = cipher.encrypt(Bytes{1, 2, 3}, publicKey);
    for (const std::size_t length : {0U, 7U, 9U}) {
        Bytes vector = *packet.getSymmetricCipherInitializationVector();
        vector.resize(length, 0x5A);
        expectCryptoFailure(
            decryptFailure(CryptoPacket(packet.getEncryptedData(), packet.getEncryptedSymmetricKey(), vector)),
            "Failed to initialise cipher", "InvalidAlgorithmParameterFailure");
    }
}

TEST_F(AsymmetricCipherTest, EncryptedDataThatIsNotWholeBlocksFails) {
    const CryptoPacket packet = cipher.encrypt(Bytes(20, 0x33), publicKey);
    for (const std::size_t length : {0U, 15U, 17U}) {
        Bytes data = *packet.getEncryptedData();
        data.resize(length);
        expectCryptoFailure(decryptFailure(CryptoPacket(data, packet.getEncryptedSymmetricKey(),
                                                        packet.getSymmetricCipherInitializationVector())),
                            "Failed to decrypt data", "IllegalBlockSizeFailure");
    }
}

TEST_F(AsymmetricCipherTest, DamagedLastBlockFailsThePaddingCheck) {
    const CryptoPacket packet = cipher.encrypt(Bytes(16, 0x33), publicKey);
    Bytes data = *packet.getEncryptedData();
    data[data.size() - 9] ^= 0x01;  // changes the last plaintext byte, the pad count
    expectCryptoFailure(decryptFailure(CryptoPacket(data, packet.getEncryptedSymmetricKey(),
                                                    packet.getSymmetricCipherInitializationVector())),
                        "Failed to decrypt data", "BadPaddingFailure");
}

TEST_F(AsymmetricCipherTest, WrongPrivateKeyFailsToDecryptTheKeyBlock) {
    // Everything in the packet is well formed; it is merely addressed to another key pair. The
    // expected message places the failure at the key block and not at the payload.
    const CryptoPacket packet = cipher.encrypt(Bytes{1, 2, 3}, referenceKey("otherRsaKeyPair", "publicKeySpkiBase64"));
    expectCryptoFailure(decryptFailure(packet), "Failed to decrypt symmetric key", "BadPaddingFailure");
}

TEST_F(AsymmetricCipherTest, KeyBlockLongerThanTheModulusIsAnIllegalBlockSize) {
    const CryptoPacket packet = cipher.encrypt(Bytes{1, 2, 3}, publicKey);
    Bytes keyBlock = *packet.getEncryptedSymmetricKey();
    keyBlock.insert(keyBlock.begin(), 0x00);
    expectCryptoFailure(decryptFailure(CryptoPacket(packet.getEncryptedData(), keyBlock,
                                                    packet.getSymmetricCipherInitializationVector())),
                        "Failed to decrypt symmetric key", "IllegalBlockSizeFailure");
}

// The length of the decrypted key block is not fixed by RSA, so the cipher has to decide what to
// do with one that is shorter or longer than 24 bytes.
TEST_F(AsymmetricCipherTest, KeyBlockLengthDecidesTheKey) {
    // 16 bytes cannot make a Triple-DES key.
    expectCryptoFailure(decryptFailure(packetWithKeyBlock(Bytes(16, 0x01))), "Failed to initialise cipher",
                        "InvalidKeyFailure");
    // 32 bytes: the first 24 are the key, so a packet keyed with them decrypts.
    const CryptoPacket real = cipher.encrypt(Bytes{9, 8, 7}, publicKey);
    // Opens the real packet's key block with OpenSSL directly, since the cipher does not hand out
    // the symmetric key that the longer block has to begin with.
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey.nativeHandle(), nullptr));
    ASSERT_EQ(EVP_PKEY_decrypt_init(context.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING), 1);
    Bytes realKey(256);
    std::size_t size = realKey.size();
    ASSERT_EQ(EVP_PKEY_decrypt(context.get(), realKey.data(), &size, real.getEncryptedSymmetricKey()->data(),
                               real.getEncryptedSymmetricKey()->size()),
              1);
    // The buffer was sized for a whole RSA block; after removal of the padding just the 24 key
    // bytes count.
    realKey.resize(size);
    ASSERT_EQ(size, 24U);
    Bytes longer = realKey;
    longer.insert(longer.end(), 8, 0xEE);
    // Only the key field of this packet is used below. Data and vector come from the real packet,
    // because they belong to the key in the first 24 bytes.
    const CryptoPacket withLongerBlock = packetWithKeyBlock(longer);
    EXPECT_EQ(cipher.decrypt(CryptoPacket(real.getEncryptedData(), withLongerBlock.getEncryptedSymmetricKey(),
                                          real.getSymmetricCipherInitializationVector()),
                             privateKey),
              (Bytes{9, 8, 7}));
}

TEST_F(AsymmetricCipherTest, KeyTooSmallForTheKeyBlockFailsToEncryptIt) {
    // A 256-bit RSA public key: its PKCS #1 v1.5 block holds at most 32 - 11 = 21 bytes, fewer
    // than the 24 of a Triple-DES key.
    constexpr std::string_view smallKey =
        "MDwwDQYJKoZIhvcNAQEBBQADKwAwKAIhANMchm+cd1wfKFbg5dAERvxXdXnV6XWQj3JsbLsEDIDxAgMBAAE=";
    // The key text itself is valid, so the call gets past parsing; a text that cannot be parsed
    // gives "Failed to generate public key" instead.
    const std::exception_ptr failure = failureOf([&] { cipher.encrypt(Bytes{1, 2, 3}, smallKey); });
    expectCryptoFailure(failure, "Failed to encrypt symmetric key", "IllegalBlockSizeFailure");
    // The cause carries the cryptographic library's own account of the failure.
    EXPECT_NE(messageOf(test::causeOf(failure)).value_or("").find("too large"), std::string::npos);
}

TEST_F(AsymmetricCipherTest, KeyTextsThatAreNotBase64FailBeforeAnyCipherWork) {
    // The first text is a correct key followed by a line feed, which shows that the decoder does
    // not skip white space.
    for (const std::string& broken : std::vector<std::string>{publicText + "\n", "not base64!"}) {
        const std::exception_ptr encryptFailure = failureOf([&] { cipher.encrypt(Bytes{1}, broken); });
        EXPECT_TRUE(isKind<InvalidInputFailure>(encryptFailure));
        EXPECT_FALSE(isKind<CryptoException>(encryptFailure));
        // An empty packet could not be decrypted either, so getting InvalidInputFailure shows that
        // the key text is read before the packet's fields are used.
        const CryptoPacket packet(Bytes{}, Bytes{}, Bytes{});
        EXPECT_TRUE(isKind<InvalidInputFailure>(failureOf([&] { cipher.decrypt(packet, broken); })));
    }
}

TEST_F(AsymmetricCipherTest, KeyTextsOfTheWrongKind) {
    // The text is good Base64, so decoding passes and the refusal comes from reading the bytes as
    // the other kind of key.
    const std::exception_ptr encryptFailure = failureOf([&] { cipher.encrypt(Bytes{1}, privateText); });
    EXPECT_EQ(messageOf(encryptFailure), "Failed to generate public key");
    const CryptoPacket packet = cipher.encrypt(Bytes{1}, publicKey);
    EXPECT_EQ(messageOf(failureOf([&] { cipher.decrypt(packet, publicText); })), "Failed to generate private key");
}

TEST_F(AsymmetricCipherTest, AbsentPacketFieldIsACallersError) {
    const CryptoPacket packet = cipher.encrypt(Bytes{1}, publicKey);
    // An absent vector differs from an empty one: the empty vector is refused as a CryptoException
    // during initialisation, while nullopt gives a NullReferenceFailure.
    const CryptoPacket withoutVector(packet.getEncryptedData(), packet.getEncryptedSymmetricKey(), std::nullopt);
    const std::exception_ptr failure = decryptFailure(withoutVector);
    EXPECT_TRUE(isKind<NullReferenceFailure>(failure));
    EXPECT_FALSE(isKind<CryptoException>(failure));
}

TEST_F(AsymmetricCipherTest, ConcurrentCallsOnOneInstance) {
    std::vector<std::thread> threads;
    // Each thread writes its own element, which needs no lock with an array of bool. A
    // std::vector<bool> packs its elements into shared words, so the same writes would be a data
    // race.
    std::array<bool, 4> matched{};
    for (std::size_t index = 0; index < matched.size(); ++index) {
        // The index is captured by value because the loop goes on changing it. An exception
        // leaving this function would end the whole test program.
        threads.emplace_back([&, index] {
            const Bytes payload(100 + index, static_cast<std::uint8_t>(index));
            matched[index] = cipher.decrypt(cipher.encrypt(payload, publicKey), privateKey) == payload;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const bool match : matched) EXPECT_TRUE(match);
}

}  // namespace
}  // namespace rq7150
