#include "crypto/RSAKeyPairGenerator.h"

#include "common/IllegalStateFailure.h"
#include "crypto/Base64.h"
#include "crypto/CryptoException.h"
#include "crypto/InvalidKeySpecFailure.h"
#include "crypto/NoSuchAlgorithmFailure.h"
#include "crypto/OpenSslErrors.h"
#include "crypto/RSAPrivateKeyInfo.h"
#include "crypto/WipedBytes.h"

namespace rq7150 {

namespace {

// Callers see a fixed message for the kind of key, while the specific reason travels in the cause.
[[noreturn]] void rejectKey(const char* message, std::string reason) {
    throw CryptoException(message, std::make_exception_ptr(InvalidKeySpecFailure(std::move(reason))));
}

}  // namespace

RSAKeyPairGenerator::RSAKeyPairGenerator() {
    OpenSslErrors::clear();
    keyFactory_.reset(EVP_KEYMGMT_fetch(nullptr, "RSA", nullptr));
    if (!keyFactory_) {
        throw IllegalStateFailure(
            "Every implementation of the platform is required to support the RSA algorithm",
            std::make_exception_ptr(NoSuchAlgorithmFailure(OpenSslErrors::drain("RSA key management not found"))));
    }
}

RSAPublicKey RSAKeyPairGenerator::getPublicKeyFromBase64String(std::string_view publicKeyBase64) const {
    constexpr const char* failure = "Failed to generate public key";
    const Bytes encoded = Base64::decode(publicKeyBase64);
    OpenSslErrors::clear();
    // d2i_PUBKEY moves this pointer past what it reads, which is how trailing bytes are found:
    // after a 294-byte key plus one extra byte, it stops one short of the end.
    const unsigned char* in = encoded.data();
    EvpPkeyPtr key(d2i_PUBKEY(nullptr, &in, static_cast<long>(encoded.size())));
    if (!key) rejectKey(failure, OpenSslErrors::drain("Not a DER SubjectPublicKeyInfo"));
    if (in != encoded.data() + encoded.size()) rejectKey(failure, "Excess bytes after the SubjectPublicKeyInfo");
    // An elliptic curve key also parses as a SubjectPublicKeyInfo. Testing here gives a
    // CryptoException, where the RSAPublicKey constructor would throw InvalidInputFailure.
    if (EVP_PKEY_is_a(key.get(), "RSA") != 1) rejectKey(failure, "The SubjectPublicKeyInfo does not hold an RSA key");
    return RSAPublicKey(std::move(key));
}

RSAPrivateKey RSAKeyPairGenerator::getPrivateKeyFromBase64String(std::string_view privateKeyBase64) const {
    constexpr const char* failure = "Failed to generate private key";
    const WipedBytes encoded(Base64::decode(privateKeyBase64));
    EvpPkeyPtr key;
    try {
        key = RSAPrivateKeyInfo::decode(encoded.bytes());
    } catch (const InvalidKeySpecFailure&) {
        throw CryptoException(failure, std::current_exception());
    }
    return RSAPrivateKey(std::move(key));
}

}  // namespace rq7150
