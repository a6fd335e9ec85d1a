#pragma once

#include "common/Bytes.h"
#include "crypto/OpenSslHandles.h"
#include "crypto/WipedBytes.h"

namespace rq7150 {

// The DER PKCS #8 PrivateKeyInfo of a two-prime RSA key (rsaEncryption), in both directions.
// The RSAPrivateKey inside it is written and read here, number by number, rather than by
// OpenSSL 3.0's encoders and decoders: those pass the key's DER through buffers of their own and
// free them without clearing, one copy per decoder they try. Every copy made here is wiped.
class RSAPrivateKeyInfo {
public:
    // IllegalStateFailure when the key does not give the eight numbers of a two-prime key.
    static WipedBytes encode(EVP_PKEY* key);

    // The key; InvalidKeySpecFailure, with the reason, when the bytes are not exactly one DER
    // PrivateKeyInfo holding a two-prime rsaEncryption key.
    static EvpPkeyPtr decode(const Bytes& der);
};

}  // namespace rq7150
