#pragma once

#include <string>
#include "crypto/OpenSslHandles.h"

namespace rq7150 {

// An RSA public key. Owns its EVP_PKEY; move-only.
class RSAPublicKey {
public:
    // Takes ownership; InvalidInputFailure unless the key is present and an RSA key.
    explicit RSAPublicKey(EvpPkeyPtr key);

    RSAPublicKey(RSAPublicKey&&) noexcept = default;
    RSAPublicKey& operator=(RSAPublicKey&&) noexcept = default;
    RSAPublicKey(const RSAPublicKey&) = delete;
    RSAPublicKey& operator=(const RSAPublicKey&) = delete;
    ~RSAPublicKey() = default;

    // Base64 of the DER X.509 SubjectPublicKeyInfo.
    std::string toBase64() const;

    // The OpenSSL key, for the ciphers; NullReferenceFailure after the key was moved away.
    EVP_PKEY* nativeHandle() const;

private:
    EvpPkeyPtr key_;
};

}  // namespace rq7150
