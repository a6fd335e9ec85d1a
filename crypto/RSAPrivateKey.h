#pragma once

#include "crypto/OpenSslHandles.h"
#include "crypto/SecretText.h"

namespace rq7150 {

// An RSA private key; OpenSSL clears its numbers when the key is freed. Owns its EVP_PKEY; move-only.
class RSAPrivateKey {
public:
    // Takes ownership; InvalidInputFailure unless the key is present and an RSA key.
    explicit RSAPrivateKey(EvpPkeyPtr key);

    RSAPrivateKey(RSAPrivateKey&&) noexcept = default;
    RSAPrivateKey& operator=(RSAPrivateKey&&) noexcept = default;
    RSAPrivateKey(const RSAPrivateKey&) = delete;
    RSAPrivateKey& operator=(const RSAPrivateKey&) = delete;
    ~RSAPrivateKey() = default;

    // Base64 of the DER PKCS #8 PrivateKeyInfo, in storage that is wiped after use.
    SecretText toBase64() const;

    // The OpenSSL key, for the ciphers; NullReferenceFailure after the key was moved away.
    EVP_PKEY* nativeHandle() const;

private:
    EvpPkeyPtr key_;
};

}  // namespace rq7150
