#pragma once

#include "crypto/OpenSslHandles.h"
#include "crypto/RSAPrivateKey.h"
#include "crypto/RSAPublicKey.h"

#include <string_view>

namespace rq7150 {

// Reads RSA keys that travel as Base64 text: public keys as X.509 SubjectPublicKeyInfo, private
// keys as PKCS #8 PrivateKeyInfo, both DER.
class RSAKeyPairGenerator {
public:
    // IllegalStateFailure when the library offers no RSA key management.
    RSAKeyPairGenerator();

    // CryptoException "Failed to generate public key" when the bytes are not an RSA
    // SubjectPublicKeyInfo; InvalidInputFailure (from Base64) when the text is not Base64.
    RSAPublicKey getPublicKeyFromBase64String(std::string_view publicKeyBase64) const;

    // CryptoException "Failed to generate private key" when the bytes are not an RSA PKCS #8
    // key; InvalidInputFailure (from Base64) when the text is not Base64.
    RSAPrivateKey getPrivateKeyFromBase64String(std::string_view privateKeyBase64) const;

private:
    EvpKeymgmtPtr keyFactory_;
};

}  // namespace rq7150
