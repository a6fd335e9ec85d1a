/*
 * Random and supplied bytes both become a key through generateKey, which checks the length before
 * the key's constructor copies them and sets parity.
 */
#include "crypto/SymmetricKeyFactory.h"

#include "common/IllegalStateFailure.h"
#include "crypto/InvalidKeyFailure.h"
#include "crypto/OpenSslErrors.h"
#include "crypto/WipedBytes.h"

#include <openssl/rand.h>

namespace rq7150 {

TripleDesKey SymmetricKeyFactory::generateRandomKey() const {
    WipedBytes randomBytes{Bytes(TripleDesKey::size)};
    // Keeps errors queued by earlier OpenSSL calls out of the failure text drained below.
    OpenSslErrors::clear();
    if (RAND_priv_bytes(randomBytes.bytes().data(), static_cast<int>(TripleDesKey::size)) != 1) {
        throw IllegalStateFailure("The platform is required to provide a cryptographically strong random source",
                                  std::make_exception_ptr(Failure(OpenSslErrors::drain("RAND_priv_bytes failed"))));
    }
    try {
        return generateKey(randomBytes.bytes());
    } catch (const InvalidKeyFailure&) {
        throw IllegalStateFailure("DESedeKey should be able to handle 24 random bytes", std::current_exception());
    }
}

TripleDesKey SymmetricKeyFactory::generateKey(const Bytes& keyBytes) const {
    // The constructor reads 24 bytes unchecked, so 23 must throw here, while 32 pass and bytes 24
    // to 31 go unread.
    if (keyBytes.size() < TripleDesKey::size) {
        throw InvalidKeyFailure("Wrong key size: a Triple-DES key needs 24 bytes, got " +
                                std::to_string(keyBytes.size()));
    }
    return TripleDesKey(keyBytes.data());
}

// Parity is already set, so a 0x00 given to generateKey comes back as 0x01.
Bytes SymmetricKeyFactory::getRawKey(const TripleDesKey& key) const {
    return Bytes(key.bytes().begin(), key.bytes().end());
}

}  // namespace rq7150
