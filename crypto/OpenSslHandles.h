/*
 * Gives unique_ptr aliases for OpenSSL objects, with one deleter whose overloads choose the
 * matching free function from the pointer type. A handle gives back one reference when it dies, so
 * a pointer that OpenSSL merely lends must not be put in one.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace rq7150 {

// Owning handles for the OpenSSL objects the library creates; each is freed on every path.
struct OpenSslDeleter {
    // Keys are reference counted: this drops one reference, and the key goes with its last.
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
    void operator()(EVP_PKEY_CTX* context) const noexcept { EVP_PKEY_CTX_free(context); }
    void operator()(EVP_CIPHER* cipher) const noexcept { EVP_CIPHER_free(cipher); }
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
    void operator()(EVP_ASYM_CIPHER* cipher) const noexcept { EVP_ASYM_CIPHER_free(cipher); }
    void operator()(EVP_KEYMGMT* keyManagement) const noexcept { EVP_KEYMGMT_free(keyManagement); }
    void operator()(PKCS8_PRIV_KEY_INFO* keyInfo) const noexcept { PKCS8_PRIV_KEY_INFO_free(keyInfo); }
    // BN_free does not overwrite the digits first, so this handle suits public numbers such as an
    // RSA exponent.
    void operator()(BIGNUM* number) const noexcept { BN_free(number); }
};

using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter>;
using EvpCipherPtr = std::unique_ptr<EVP_CIPHER, OpenSslDeleter>;
using EvpCipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslDeleter>;
using EvpAsymCipherPtr = std::unique_ptr<EVP_ASYM_CIPHER, OpenSslDeleter>;
using EvpKeymgmtPtr = std::unique_ptr<EVP_KEYMGMT, OpenSslDeleter>;
using Pkcs8KeyInfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslDeleter>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslDeleter>;

}  // namespace rq7150
