/*
 * Generates an RSA key and hands it out as separate public and private key objects. generate()
 * configures a key generation context, makes the full key, and has publicHalf() encode and reread
 * its public part. A failed OpenSSL step ends in failGeneration(), which puts the queued errors
 * into the cause.
 */
#include "crypto/RSAKeyPair.h"

#include "common/IllegalStateFailure.h"
#include "crypto/OpenSslErrors.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

namespace rq7150 {

namespace {

constexpr int modulusBits = 2048;
constexpr unsigned long publicExponent = 65537;

// The step text is a fallback, used only when OpenSSL queued no error.
[[noreturn]] void failGeneration(const char* step) {
    throw IllegalStateFailure("The platform is required to support generating 2048-bit RSA key pairs",
                              std::make_exception_ptr(Failure(OpenSslErrors::drain(step))));
}

// The public half on its own, so that the public key object carries no private numbers.
EvpPkeyPtr publicHalf(EVP_PKEY* pair) {
    // Starting from null makes i2d_PUBKEY allocate the buffer, which this function must then free.
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(pair, &der);
    if (size <= 0) failGeneration("i2d_PUBKEY failed");
    // d2i_PUBKEY advances the pointer it is given, so it gets a copy and der still marks the start
    // for OPENSSL_free. The buffer is freed before the check because failGeneration throws.
    const unsigned char* in = der;
    EvpPkeyPtr publicKey(d2i_PUBKEY(nullptr, &in, size));
    OPENSSL_free(der);
    if (!publicKey) failGeneration("d2i_PUBKEY failed");
    return publicKey;
}

}  // namespace

RSAKeyPair::RSAKeyPair(RSAPublicKey publicKey, RSAPrivateKey privateKey)
    : publicKey_(std::move(publicKey)), privateKey_(std::move(privateKey)) {}

RSAKeyPair RSAKeyPair::generate() {
    OpenSslErrors::clear();
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!context) failGeneration("EVP_PKEY_CTX_new_from_name failed");
    // Initialisation comes before the size and exponent, which OpenSSL accepts only on a context
    // already set up for key generation.
    if (EVP_PKEY_keygen_init(context.get()) <= 0) failGeneration("EVP_PKEY_keygen_init failed");
    if (EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), modulusBits) <= 0) {
        failGeneration("EVP_PKEY_CTX_set_rsa_keygen_bits failed");
    }
    const BignumPtr exponent(BN_new());
    if (!exponent || BN_set_word(exponent.get(), publicExponent) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), exponent.get()) <= 0) {
        failGeneration("EVP_PKEY_CTX_set1_rsa_keygen_pubexp failed");
    }
    EVP_PKEY* generated = nullptr;
    if (EVP_PKEY_keygen(context.get(), &generated) <= 0) failGeneration("EVP_PKEY_keygen failed");
    EvpPkeyPtr pair(generated);
    // Taken before pair is moved into the private key, which leaves pair null.
    EvpPkeyPtr publicKey = publicHalf(pair.get());
    return RSAKeyPair(RSAPublicKey(std::move(publicKey)), RSAPrivateKey(std::move(pair)));
}

}  // namespace rq7150
