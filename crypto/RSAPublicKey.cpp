/*
 * Holds an RSA public key and writes it out as Base64 of its DER form, measuring the encoding
 * first and then filling a buffer of that size.
 */
#include "crypto/RSAPublicKey.h"

#include "common/IllegalStateFailure.h"
#include "common/InvalidInputFailure.h"
#include "common/NullReferenceFailure.h"
#include "crypto/Base64.h"
#include "crypto/OpenSslErrors.h"

namespace rq7150 {

RSAPublicKey::RSAPublicKey(EvpPkeyPtr key) : key_(std::move(key)) {
    if (!key_ || EVP_PKEY_is_a(key_.get(), "RSA") != 1) throw InvalidInputFailure("An RSA public key is required");
}

// The pointer is lent: this object still owns the key, so callers must not free it.
EVP_PKEY* RSAPublicKey::nativeHandle() const {
    if (!key_) throw NullReferenceFailure("The RSA public key was moved away");
    return key_.get();
}

std::string RSAPublicKey::toBase64() const {
    EVP_PKEY* key = nativeHandle();
    OpenSslErrors::clear();
    // With a null output, i2d_PUBKEY only returns the length.
    const int size = i2d_PUBKEY(key, nullptr);
    Bytes encoded(size > 0 ? static_cast<std::size_t>(size) : 0);
    // The second call advances this pointer, so encoded.data() cannot be passed directly.
    unsigned char* out = encoded.data();
    if (size <= 0 || i2d_PUBKEY(key, &out) != size) {
        throw IllegalStateFailure("The RSA public key cannot be encoded as a SubjectPublicKeyInfo",
                                  std::make_exception_ptr(Failure(OpenSslErrors::drain("i2d_PUBKEY failed"))));
    }
    return Base64::encode(encoded);
}

}  // namespace rq7150
