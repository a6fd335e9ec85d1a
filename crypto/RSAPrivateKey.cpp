/*
 * Holds an RSA private key and writes it out as Base64 text. toBase64() goes from the key to a
 * PKCS #8 structure, to DER, to text, with an owner for each stage, so an exception midway leaks
 * nothing.
 */
#include "crypto/RSAPrivateKey.h"

#include "common/IllegalStateFailure.h"
#include "common/InvalidInputFailure.h"
#include "common/NullReferenceFailure.h"
#include "crypto/Base64.h"
#include "crypto/OpenSslErrors.h"

#include <openssl/crypto.h>

namespace rq7150 {

namespace {

// The DER form of a private key, wiped and freed on every path.
struct DerBuffer {
    unsigned char* data = nullptr;
    int size = 0;
    ~DerBuffer() {
        // The size is also the number of bytes wiped, so it must be the full encoded length.
        if (data != nullptr) OPENSSL_clear_free(data, static_cast<std::size_t>(size));
    }
};

}  // namespace

RSAPrivateKey::RSAPrivateKey(EvpPkeyPtr key) : key_(std::move(key)) {
    if (!key_ || EVP_PKEY_is_a(key_.get(), "RSA") != 1) throw InvalidInputFailure("An RSA private key is required");
}

EVP_PKEY* RSAPrivateKey::nativeHandle() const {
    if (!key_) throw NullReferenceFailure("The RSA private key was moved away");
    return key_.get();
}

SecretText RSAPrivateKey::toBase64() const {
    EVP_PKEY* key = nativeHandle();
    OpenSslErrors::clear();
    const Pkcs8KeyInfoPtr keyInfo(EVP_PKEY2PKCS8(key));
    DerBuffer der;
    // If the conversion failed, size stays 0 and the check below handles both failures.
    if (keyInfo) der.size = i2d_PKCS8_PRIV_KEY_INFO(keyInfo.get(), &der.data);
    if (der.size <= 0 || der.data == nullptr) {
        throw IllegalStateFailure("The RSA private key cannot be encoded as PKCS #8",
                                  std::make_exception_ptr(Failure(OpenSslErrors::drain("EVP_PKEY2PKCS8 failed"))));
    }
    const auto size = static_cast<std::size_t>(der.size);
    // Encoding straight into SecretText avoids an ordinary string holding the key. For 1218 DER
    // bytes it asks for 4 * 406 = 1624 characters.
    SecretText text(Base64::encodedLength(size));
    Base64::encodeInto(der.data, size, text.data());
    return text;
}

}  // namespace rq7150
