#include "FreedMemoryWatch.h"

#include "common/InvalidInputFailure.h"
#include "crypto/AsymmetricCipher.h"
#include "crypto/Base64.h"
#include "crypto/RSAKeyPair.h"
#include "crypto/RSAKeyPairGenerator.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <algorithm>
#include <optional>
#include <sstream>

namespace rq7150 {
namespace {

using test::FreedMemoryWatch;

constexpr std::size_t sliceLength = 32;

std::string describe(const std::vector<FreedMemoryWatch::Hit>& hits) {
    std::ostringstream text;
    for (const auto& hit : hits) text << "\n  freed block of " << hit.blockSize << " bytes from " << hit.origin;
    return text.str();
}

// One key pair for the whole suite, and what a copy of its private half looks like: slices of
// its DER PKCS #8 encoding and of the Base64 text of that, from the private exponent on (what
// comes before it, the modulus among it, is public), and of its private numbers.
class KeyWipeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        keyPair_.emplace(RSAKeyPair::generate());
        keyText_ = std::string(keyPair_->privateKey().toBase64().view());
        const Bytes der = Base64::decode(keyText_);

        // Where the private part begins: the private exponent, the first private number.
        const Bytes exponent = number(OSSL_PKEY_PARAM_RSA_D);
        const auto found = std::search(der.begin(), der.end(), exponent.begin(), exponent.end());
        ASSERT_NE(found, der.end()) << "the private exponent is not in the DER";
        const auto privateStart = static_cast<std::size_t>(found - der.begin());

        patterns_.clear();
        addSlices(Bytes(der.begin() + static_cast<std::ptrdiff_t>(privateStart), der.end()));
        addSlices(Bytes(keyText_.begin() + static_cast<std::ptrdiff_t>((privateStart + 2) / 3 * 4), keyText_.end()));
        // The private numbers also as OpenSSL holds them in memory and in parameter blocks:
        // least significant byte first.
        for (const char* name :
             {OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,
              OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1}) {
            Bytes bytes = number(name);
            std::reverse(bytes.begin(), bytes.end());
            addSlices(bytes);
        }
        const std::string request = "a request";
        packet_.emplace(
            AsymmetricCipher().encrypt(Bytes(request.begin(), request.end()), keyPair_->publicKey().toBase64()));
    }
    // The key's number, most significant byte first.
    static Bytes number(const char* name) {
        BIGNUM* value = nullptr;
        EXPECT_EQ(EVP_PKEY_get_bn_param(keyPair_->privateKey().nativeHandle(), name, &value), 1) << name;
        Bytes bytes(static_cast<std::size_t>(BN_num_bytes(value)));
        BN_bn2bin(value, bytes.data());
        BN_clear_free(value);
        return bytes;
    }

    // Slices that tile the bytes: a freed copy of any run of 2 * sliceLength of them holds one.
    static void addSlices(const Bytes& bytes) {
        for (std::size_t offset = 0; offset + sliceLength <= bytes.size(); offset += sliceLength) {
            patterns_.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(offset + sliceLength));
        }
    }

    static void TearDownTestSuite() {
        packet_.reset();
        keyPair_.reset();
    }

    static std::optional<RSAKeyPair> keyPair_;
    static std::string keyText_;
    static std::vector<Bytes> patterns_;
    static std::optional<CryptoPacket> packet_;
};

std::optional<RSAKeyPair> KeyWipeTest::keyPair_;
std::string KeyWipeTest::keyText_;
std::vector<Bytes> KeyWipeTest::patterns_;
std::optional<CryptoPacket> KeyWipeTest::packet_;

TEST_F(KeyWipeTest, EncodingThePrivateKeyLeavesNoCopyInFreedMemory) {
    FreedMemoryWatch::start(patterns_);
    {
        const SecretText text = keyPair_->privateKey().toBase64();
        EXPECT_EQ(text.view(), keyText_);
    }
    const auto hits = FreedMemoryWatch::stop();
    EXPECT_TRUE(hits.empty()) << describe(hits);
}

TEST_F(KeyWipeTest, ReadingThePrivateKeyLeavesNoCopyInFreedMemory) {
    FreedMemoryWatch::start(patterns_);
    {
        const RSAPrivateKey key = RSAKeyPairGenerator().getPrivateKeyFromBase64String(keyText_);
        EXPECT_EQ(EVP_PKEY_eq(key.nativeHandle(), keyPair_->privateKey().nativeHandle()), 1);
        EXPECT_EQ(AsymmetricCipher().decrypt(*packet_, keyText_), Bytes({'a', ' ', 'r', 'e', 'q', 'u', 'e', 's', 't'}));
    }
    const auto hits = FreedMemoryWatch::stop();
    EXPECT_TRUE(hits.empty()) << describe(hits);
}

TEST_F(KeyWipeTest, KeyTextThatFailsToDecodePartWayLeavesNoCopy) {
    // Invalid characters after most of the key has been decoded: in a whole group near the end,
    // and in the last group.
    std::string lateInvalid = keyText_;
    lateInvalid[lateInvalid.size() - 9] = '*';
    std::string lastGroupInvalid = keyText_;
    lastGroupInvalid.back() = '-';
    for (const std::string& text : {lateInvalid, lastGroupInvalid}) {
        FreedMemoryWatch::start(patterns_);
        EXPECT_THROW(RSAKeyPairGenerator().getPrivateKeyFromBase64String(text), InvalidInputFailure);
        const auto hits = FreedMemoryWatch::stop();
        EXPECT_TRUE(hits.empty()) << text.substr(text.size() - 12) << describe(hits);
    }
}

}  // namespace
}  // namespace rq7150
