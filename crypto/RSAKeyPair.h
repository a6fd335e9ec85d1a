#pragma once

#include "crypto/RSAPrivateKey.h"
#include "crypto/RSAPublicKey.h"

namespace rq7150 {

// A fresh RSA key pair, for a party that wants packets encrypted to it. Move-only.
class RSAKeyPair {
public:
    // 2048-bit modulus, public exponent 65537, from OpenSSL's strong random source.
    // IllegalStateFailure when the library cannot make such a key.
    static RSAKeyPair generate();

    const RSAPublicKey& publicKey() const noexcept { return publicKey_; }
    const RSAPrivateKey& privateKey() const noexcept { return privateKey_; }

private:
    RSAKeyPair(RSAPublicKey publicKey, RSAPrivateKey privateKey);

    RSAPublicKey publicKey_;
    RSAPrivateKey privateKey_;
};

}  // namespace rq7150
