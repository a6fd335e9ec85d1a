#pragma once

#include "common/Bytes.h"
#include "crypto/CryptoPacket.h"
#include "crypto/RSAPrivateKey.h"
#include "crypto/RSAPublicKey.h"

#include <string_view>

namespace rq7150 {

// Hybrid encryption: the payload under a fresh random Triple-DES key in CBC mode with PKCS #5
// padding, that key under the recipient's RSA key with PKCS #1 v1.5 padding. Stateless: every
// call builds its ciphers and keys afresh, so one instance may serve concurrent calls.
class AsymmetricCipher {
public:
    static constexpr std::string_view symmetricCipherName = "DESede/CBC/PKCS5Padding";
    static constexpr std::string_view publicKeyCipherName = "RSA/ECB/PKCS1Padding";

    // The public key as Base64 of its DER SubjectPublicKeyInfo; read before the payload is touched.
    CryptoPacket encrypt(const Bytes& data, std::string_view publicKeyBase64) const;
    CryptoPacket encrypt(const Bytes& data, const RSAPublicKey& publicKey) const;

    // The private key as Base64 of its DER PKCS #8 PrivateKeyInfo.
    Bytes decrypt(const CryptoPacket& packet, std::string_view privateKeyBase64) const;
    Bytes decrypt(const CryptoPacket& packet, const RSAPrivateKey& privateKey) const;
};

}  // namespace rq7150
