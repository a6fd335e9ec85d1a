#pragma once

#include "common/Bytes.h"
#include "crypto/TripleDesKey.h"

namespace rq7150 {

// Makes Triple-DES keys: a random one for each encryption, one rebuilt from the bytes of a
// decrypted key block for each decryption.
class SymmetricKeyFactory {
public:
    // 24 bytes from OpenSSL's private strong random source, parity set. IllegalStateFailure when
    // the random source fails.
    TripleDesKey generateRandomKey() const;

    // The key of the first 24 bytes, parity set; further bytes are ignored. Fewer than 24 bytes:
    // InvalidKeyFailure. The given bytes are not changed.
    TripleDesKey generateKey(const Bytes& keyBytes) const;

    // A new buffer holding the key's 24 bytes.
    Bytes getRawKey(const TripleDesKey& key) const;
};

}  // namespace rq7150
