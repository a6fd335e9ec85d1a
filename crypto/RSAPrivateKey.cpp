#include "crypto/RSAPrivateKey.h"

#include "common/InvalidInputFailure.h"
#include "common/NullReferenceFailure.h"
#include "crypto/Base64.h"
#include "crypto/RSAPrivateKeyInfo.h"

namespace rq7150 {

RSAPrivateKey::RSAPrivateKey(EvpPkeyPtr key) : key_(std::move(key)) {
    if (!key_ || EVP_PKEY_is_a(key_.get(), "RSA") != 1) throw InvalidInputFailure("An RSA private key is required");
}

EVP_PKEY* RSAPrivateKey::nativeHandle() const {
    if (!key_) throw NullReferenceFailure("The RSA private key was moved away");
    return key_.get();
}

SecretText RSAPrivateKey::toBase64() const {
    const WipedBytes der = RSAPrivateKeyInfo::encode(nativeHandle());
    const Bytes& bytes = der.bytes();
    SecretText text(Base64::encodedLength(bytes.size()));
    Base64::encodeInto(bytes.data(), bytes.size(), text.data());
    return text;
}

}  // namespace rq7150
