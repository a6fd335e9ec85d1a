/*
 * Encrypts a payload with a one-time Triple-DES key and wraps that key with RSA, then reverses
 * both steps on a packet. Encryption does the payload first and the key second; decryption must
 * recover the key before it can touch the payload. Both directions share the helpers that fetch
 * algorithms, set the RSA padding and stream data through a cipher context. An algorithm the
 * platform lacks is raised as IllegalStateFailure, an absent packet field as NullReferenceFailure,
 * and a rejected key or damaged data as CryptoException whose cause names the exact kind.
 */
#include "crypto/AsymmetricCipher.h"

#include "common/IllegalStateFailure.h"
#include "common/NullReferenceFailure.h"
#include "crypto/BadPaddingFailure.h"
#include "crypto/CryptoException.h"
#include "crypto/IllegalBlockSizeFailure.h"
#include "crypto/InvalidAlgorithmParameterFailure.h"
#include "crypto/InvalidKeyFailure.h"
#include "crypto/OpenSslErrors.h"
#include "crypto/OpenSslHandles.h"
#include "crypto/RSAKeyPairGenerator.h"
#include "crypto/SymmetricKeyFactory.h"
#include "crypto/WipedBytes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <new>

namespace rq7150 {

namespace {

// The OpenSSL algorithm behind the payload transformation.
constexpr const char* tripleDesCbc = "DES-EDE3-CBC";
// In bytes. CBC needs an initialization vector of exactly one block, so this is also the length
// required of the vector.
constexpr std::size_t tripleDesBlockSize = 8;
// The EVP update calls take int lengths; larger payloads go through in slices of this size.
constexpr std::size_t cipherSlice = std::size_t{1} << 30;

// For an algorithm or setting the platform lacks, as opposed to a bad key or bad data; it carries
// no cause, only the transformation's name.
[[noreturn]] void failMissingTransformation(std::string_view transformation) {
    OpenSslErrors::clear();
    throw IllegalStateFailure("The platform does not support the cipher '" + std::string(transformation) + "'");
}

// Kind is the failure attached as the cause. It is built with its concrete type, so a handler that
// rethrows the cause can catch exactly that Kind.
template <typename Kind>
[[noreturn]] void failCrypto(const char* message, const char* fallback) {
    throw CryptoException(message, std::make_exception_ptr(Kind(OpenSslErrors::drain(fallback))));
}

EvpCipherPtr fetchTripleDes() {
    // A null result means that no loaded OpenSSL provider offers the algorithm.
    EvpCipherPtr cipher(EVP_CIPHER_fetch(nullptr, tripleDesCbc, nullptr));
    if (!cipher) failMissingTransformation(AsymmetricCipher::symmetricCipherName);
    return cipher;
}

// PKCS #1 v1.5 encryption and decryption both come from the RSA asymmetric-cipher implementation.
void requireRsaCipher() {
    // Only a probe: the handle is dropped at once. Without it, a platform lacking RSA would show
    // up later as a rejected key when the key context is initialised.
    const EvpAsymCipherPtr cipher(EVP_ASYM_CIPHER_fetch(nullptr, "RSA", nullptr));
    if (!cipher) failMissingTransformation(AsymmetricCipher::publicKeyCipherName);
}

// Call it only after the context was initialised for encryption or decryption, because OpenSSL
// accepts the padding setting only for a chosen operation. Unsupported settings return negative
// values, hence the test for <= 0.
void usePkcs1Padding(EVP_PKEY_CTX* context) {
    if (EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) <= 0) {
        failMissingTransformation(AsymmetricCipher::publicKeyCipherName);
    }
}

// From OpenSSL 3.2 on, a failed PKCS #1 v1.5 padding check returns random bytes instead of an
// error ("implicit rejection"). A wrong key or a damaged key block must fail as such, so it is
// turned off. The parameter is named by its text so that a library newer than the headers it was
// built with is covered too; older libraries ignore parameters they do not know.
void disableImplicitRejection(EVP_PKEY_CTX* context) {
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
    constexpr const char* parameterName = OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION;
#else
    constexpr const char* parameterName = "implicit-rejection";
#endif
    // The parameter array stores the address of this variable, not its value, so it must live
    // until the set call returns.
    unsigned int enabled = 0;
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_uint(parameterName, &enabled), OSSL_PARAM_construct_end()};
    if (EVP_PKEY_CTX_set_params(context, parameters) <= 0) {
        failMissingTransformation(AsymmetricCipher::publicKeyCipherName);
    }
}

EvpCipherCtxPtr newCipherContext() {
    EvpCipherCtxPtr context(EVP_CIPHER_CTX_new());
    if (!context) throw std::bad_alloc();
    return context;
}

// Runs the whole input through an initialised cipher context; false when OpenSSL reports a failure
// (the output is wiped then). `output` must have room for the input plus one block.
enum class CipherStep { Update, Final };
// Outcome of one pass. The written count describes usable output only while failedAt is empty,
// since a failed pass wipes the buffer.
struct CipherRun {
    std::size_t written = 0;
    // Tells decrypt which cause to report: a failed Update becomes IllegalBlockSizeFailure, a
    // failed Final BadPaddingFailure.
    std::optional<CipherStep> failedAt;
};

CipherRun runCipher(EVP_CIPHER_CTX* context, const Bytes& input, Bytes& output, bool encrypting) {
    CipherRun run;
    // An input of 2.5 GiB takes three rounds of 1, 1 and 0.5 GiB. Empty input skips the loop, and
    // when encrypting the final call then still writes one full block of padding.
    for (std::size_t offset = 0; offset < input.size(); offset += cipherSlice) {
        const int slice = static_cast<int>(std::min(cipherSlice, input.size() - offset));
        int sliceOut = 0;
        const int status =
            encrypting
                ? EVP_EncryptUpdate(context, output.data() + run.written, &sliceOut, input.data() + offset, slice)
                : EVP_DecryptUpdate(context, output.data() + run.written, &sliceOut, input.data() + offset, slice);
        if (status != 1) {
            run.failedAt = CipherStep::Update;
            break;
        }
        // This can differ from the slice length: with padding on, decryption holds back the last
        // whole block until it knows whether more data follows.
        run.written += static_cast<std::size_t>(sliceOut);
    }
    if (!run.failedAt) {
        int finalOut = 0;
        const int status = encrypting ? EVP_EncryptFinal_ex(context, output.data() + run.written, &finalOut)
                                      : EVP_DecryptFinal_ex(context, output.data() + run.written, &finalOut);
        if (status == 1) {
            run.written += static_cast<std::size_t>(finalOut);
        } else {
            run.failedAt = CipherStep::Final;
        }
    }
    // The whole buffer is wiped, not just the counted part, because a decryption that fails at its
    // last block has already written plaintext.
    if (run.failedAt) OPENSSL_cleanse(output.data(), output.size());
    return run;
}

// The result refers into the optional passed in, so it is valid only as long as that optional
// lives.
const Bytes& presentField(const std::optional<Bytes>& field, const char* name) {
    if (!field) throw NullReferenceFailure(std::string(name) + " of the packet is absent");
    return *field;
}

}  // namespace

CryptoPacket AsymmetricCipher::encrypt(const Bytes& data, std::string_view publicKeyBase64) const {
    const RSAKeyPairGenerator keyReader;
    const RSAPublicKey publicKey = keyReader.getPublicKeyFromBase64String(publicKeyBase64);
    return encrypt(data, publicKey);
}

Bytes AsymmetricCipher::decrypt(const CryptoPacket& packet, std::string_view privateKeyBase64) const {
    const RSAKeyPairGenerator keyReader;
    const RSAPrivateKey privateKey = keyReader.getPrivateKeyFromBase64String(privateKeyBase64);
    return decrypt(packet, privateKey);
}

// The payload is encrypted before the RSA key is first used, so a key that OpenSSL rejects is
// reported only after that work is done.
CryptoPacket AsymmetricCipher::encrypt(const Bytes& data, const RSAPublicKey& publicKey) const {
    EVP_PKEY* recipientKey = publicKey.nativeHandle();
    const SymmetricKeyFactory keyFactory;
    const TripleDesKey symmetricKey = keyFactory.generateRandomKey();
    OpenSslErrors::clear();

    // Payload phase.
    const EvpCipherPtr payloadCipher = fetchTripleDes();
    // Drawn anew for each call and put in the packet unencrypted, because decrypt needs the same
    // vector to recover the first block.
    Bytes initializationVector(tripleDesBlockSize);
    if (RAND_bytes(initializationVector.data(), static_cast<int>(initializationVector.size())) != 1) {
        throw IllegalStateFailure("The platform is required to provide a cryptographically strong random source",
                                  std::make_exception_ptr(Failure(OpenSslErrors::drain("RAND_bytes failed"))));
    }
    const EvpCipherCtxPtr payloadContext = newCipherContext();
    if (EVP_EncryptInit_ex2(payloadContext.get(), payloadCipher.get(), symmetricKey.bytes().data(),
                            initializationVector.data(), nullptr) != 1) {
        // The key was generated a few steps earlier, so a refusal here is blamed on the platform.
        // In decrypt the key comes from the packet, and the same refusal is a CryptoException.
        throw IllegalStateFailure(
            "Every implementation of the platform is required to support Triple-DES ('DESede') keys",
            std::make_exception_ptr(InvalidKeyFailure(OpenSslErrors::drain("EVP_EncryptInit_ex2 failed"))));
    }
    // Padding adds 1 to 8 bytes, so the size is rounded down to whole blocks plus one more: 10
    // bytes give 8 + 8 = 16, 16 give 24, and 0 give 8.
    Bytes encryptedData(data.size() / tripleDesBlockSize * tripleDesBlockSize + tripleDesBlockSize);
    const CipherRun payloadRun = runCipher(payloadContext.get(), data, encryptedData, true);
    if (payloadRun.failedAt) {
        failCrypto<IllegalBlockSizeFailure>("Failed to encrypt data with random symmetric key",
                                            "Triple-DES encryption failed");
    }
    encryptedData.resize(payloadRun.written);

    // Key phase.
    requireRsaCipher();
    const EvpPkeyCtxPtr keyContext(EVP_PKEY_CTX_new_from_pkey(nullptr, recipientKey, nullptr));
    if (!keyContext || EVP_PKEY_encrypt_init(keyContext.get()) <= 0) {
        failCrypto<InvalidKeyFailure>("Failed to initialise public key cipher", "The RSA public key was rejected");
    }
    usePkcs1Padding(keyContext.get());
    const WipedBytes rawKey(keyFactory.getRawKey(symmetricKey));
    std::size_t keyBlockSize = 0;
    // With a null output this call encrypts nothing and only reports the largest size the result
    // can have, 256 bytes for a 2048-bit key.
    if (EVP_PKEY_encrypt(keyContext.get(), nullptr, &keyBlockSize, rawKey.bytes().data(), rawKey.bytes().size()) <= 0) {
        failCrypto<IllegalBlockSizeFailure>("Failed to encrypt symmetric key", "RSA encryption failed");
    }
    Bytes encryptedSymmetricKey(keyBlockSize);
    // The size argument works both ways: it gives the buffer's capacity on entry and the bytes
    // really written on return, which the resize below relies on.
    if (EVP_PKEY_encrypt(keyContext.get(), encryptedSymmetricKey.data(), &keyBlockSize, rawKey.bytes().data(),
                         rawKey.bytes().size()) <= 0) {
        failCrypto<IllegalBlockSizeFailure>("Failed to encrypt symmetric key", "RSA encryption failed");
    }
    encryptedSymmetricKey.resize(keyBlockSize);

    return CryptoPacket(std::move(encryptedData), std::move(encryptedSymmetricKey), std::move(initializationVector));
}

// Absent fields are refused before any cryptography. The key phase then runs in full before the
// vector and the payload length are checked, so with several faults in a packet the key's is the
// one reported.
Bytes AsymmetricCipher::decrypt(const CryptoPacket& packet, const RSAPrivateKey& privateKey) const {
    const Bytes& encryptedData = presentField(packet.getEncryptedData(), "encryptedData");
    const Bytes& keyBlock = presentField(packet.getEncryptedSymmetricKey(), "encryptedSymmetricKey");
    const Bytes& initializationVector =
        presentField(packet.getSymmetricCipherInitializationVector(), "symmetricCipherInitializationVector");
    EVP_PKEY* recipientKey = privateKey.nativeHandle();
    OpenSslErrors::clear();

    // Key phase.
    requireRsaCipher();
    const EvpPkeyCtxPtr keyContext(EVP_PKEY_CTX_new_from_pkey(nullptr, recipientKey, nullptr));
    if (!keyContext || EVP_PKEY_decrypt_init(keyContext.get()) <= 0) {
        failCrypto<InvalidKeyFailure>("Failed to initialise cipher", "The RSA private key was rejected");
    }
    usePkcs1Padding(keyContext.get());
    disableImplicitRejection(keyContext.get());
    // For an RSA key this is the modulus length in bytes, which bounds both the key block and what
    // it decrypts to.
    const auto modulusSize = static_cast<std::size_t>(EVP_PKEY_get_size(recipientKey));
    // Checked here so that the cause states the limit: with a 2048-bit key, 256 bytes pass and 257
    // are refused. Shorter blocks go on to OpenSSL.
    if (keyBlock.size() > modulusSize) {
        throw CryptoException("Failed to decrypt symmetric key",
                              std::make_exception_ptr(IllegalBlockSizeFailure("Data must not be longer than " +
                                                                              std::to_string(modulusSize) + " bytes")));
    }
    // OpenSSL is not handed a null pointer for an empty key block; the zero it decodes to then
    // fails the padding check as any other damaged block does.
    const std::uint8_t emptyBlock = 0;
    const std::uint8_t* keyBlockData = keyBlock.empty() ? &emptyBlock : keyBlock.data();
    WipedBytes decryptedKey{Bytes(modulusSize)};
    std::size_t decryptedSize = decryptedKey.bytes().size();
    if (EVP_PKEY_decrypt(keyContext.get(), decryptedKey.bytes().data(), &decryptedSize, keyBlockData,
                         keyBlock.size()) <= 0) {
        failCrypto<BadPaddingFailure>("Failed to decrypt symmetric key", "RSA decryption failed");
    }
    // The buffer was sized for the modulus, while the key inside the padding is shorter;
    // generateKey must see only the bytes that were recovered.
    decryptedKey.truncate(decryptedSize);
    const SymmetricKeyFactory keyFactory;
    // Run on the spot, so that the key can be const and still be built inside a try block. Only
    // InvalidKeyFailure is wrapped; other failures pass through unchanged.
    const TripleDesKey symmetricKey = [&] {
        try {
            return keyFactory.generateKey(decryptedKey.bytes());
        } catch (const InvalidKeyFailure&) {
            throw CryptoException("Failed to initialise cipher", std::current_exception());
        }
    }();

    // Payload phase.
    const EvpCipherPtr payloadCipher = fetchTripleDes();
    // OpenSSL receives the vector as a bare pointer without a length and would read past the end
    // of a shorter one, so this test must stay ahead of the initialisation.
    if (initializationVector.size() != tripleDesBlockSize) {
        throw CryptoException(
            "Failed to initialise cipher",
            std::make_exception_ptr(InvalidAlgorithmParameterFailure("Wrong IV length: must be 8 bytes long, got " +
                                                                     std::to_string(initializationVector.size()))));
    }
    const EvpCipherCtxPtr payloadContext = newCipherContext();
    if (EVP_DecryptInit_ex2(payloadContext.get(), payloadCipher.get(), symmetricKey.bytes().data(),
                            initializationVector.data(), nullptr) != 1) {
        failCrypto<InvalidKeyFailure>("Failed to initialise cipher", "EVP_DecryptInit_ex2 failed");
    }
    // A padded ciphertext is whole blocks, and at least one: the padding always adds a block's worth.
    if (encryptedData.empty() || encryptedData.size() % tripleDesBlockSize != 0) {
        // Lengths 8 and 16 go on, 12 is refused, and 0 needs its own test because 0 % 8 is 0.
        throw CryptoException(
            "Failed to decrypt data",
            std::make_exception_ptr(IllegalBlockSizeFailure(
                "Input length must be a non-zero multiple of 8 when decrypting with padded cipher, got " +
                std::to_string(encryptedData.size()))));
    }
    // The extra block is headroom OpenSSL asks for in decrypting updates: 16 bytes of input get a
    // buffer of 24.
    Bytes plaintext(encryptedData.size() + tripleDesBlockSize);
    const CipherRun payloadRun = runCipher(payloadContext.get(), encryptedData, plaintext, false);
    if (payloadRun.failedAt == CipherStep::Update) {
        failCrypto<IllegalBlockSizeFailure>("Failed to decrypt data", "Triple-DES decryption failed");
    }
    // The length was checked above, so a failure at this step points to the padding, as after a
    // wrong key or damaged data.
    if (payloadRun.failedAt == CipherStep::Final) {
        failCrypto<BadPaddingFailure>("Failed to decrypt data", "Given final block not properly padded");
    }
    // Drops the headroom and the padding: 16 encrypted bytes that end in 6 bytes of padding leave
    // 10.
    plaintext.resize(payloadRun.written);
    return plaintext;
}

}  // namespace rq7150
