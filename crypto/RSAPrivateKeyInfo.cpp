#include "crypto/RSAPrivateKeyInfo.h"

#include "common/IllegalStateFailure.h"
#include "crypto/InvalidKeySpecFailure.h"
#include "crypto/OpenSslErrors.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace rq7150 {

namespace {

constexpr std::uint8_t sequenceTag = 0x30;
constexpr std::uint8_t integerTag = 0x02;
constexpr std::uint8_t octetStringTag = 0x04;

// version 0 (two primes) of both PrivateKeyInfo and RSAPrivateKey.
constexpr std::array<std::uint8_t, 3> versionZero = {integerTag, 0x01, 0x00};
// AlgorithmIdentifier { rsaEncryption (1.2.840.113549.1.1.1), NULL }.
constexpr std::array<std::uint8_t, 15> rsaEncryptionAlgorithm = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                                 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};

// The numbers of RSAPrivateKey (RFC 8017, A.1.2) in their order.
constexpr std::array<const char*, 8> numberNames = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                                                    OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                                                    OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                                    OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};

// Numbers in OpenSSL's secure flavour, which clears their storage when it goes and keeps them
// in the cleared part of a parameter block.
struct SecretBignumDeleter {
    void operator()(BIGNUM* number) const noexcept { BN_clear_free(number); }
};
using SecretBignumPtr = std::unique_ptr<BIGNUM, SecretBignumDeleter>;
using SecretNumbers = std::array<SecretBignumPtr, numberNames.size()>;

struct ParamBuilderDeleter {
    void operator()(OSSL_PARAM_BLD* builder) const noexcept { OSSL_PARAM_BLD_free(builder); }
    void operator()(OSSL_PARAM* params) const noexcept { OSSL_PARAM_free(params); }
};

[[noreturn]] void failEncoding(std::string reason) {
    throw IllegalStateFailure("The RSA private key cannot be encoded as PKCS #8",
                              std::make_exception_ptr(Failure(std::move(reason))));
}

[[noreturn]] void reject(std::string reason) { throw InvalidKeySpecFailure(std::move(reason)); }

// --- Writing -----------------------------------------------------------------------------

std::size_t lengthFieldSize(std::size_t length) {
    if (length < 0x80) return 1;
    std::size_t size = 1;
    for (; length != 0; length >>= 8) ++size;
    return size;
}

std::size_t elementSize(std::size_t contentLength) { return 1 + lengthFieldSize(contentLength) + contentLength; }

// A non-negative INTEGER holds a leading zero when its top bit would otherwise read as a sign.
std::size_t integerContentLength(const BIGNUM* number) {
    const auto bytes = static_cast<std::size_t>(BN_num_bytes(number));
    if (bytes == 0) return 1;
    return BN_num_bits(number) % 8 == 0 ? bytes + 1 : bytes;
}

// Writes into storage sized beforehand; running past its end is a fault of the sizing.
class DerWriter {
public:
    explicit DerWriter(std::span<std::uint8_t> out) : out_(out) {}

    void header(std::uint8_t tag, std::size_t length) {
        put(tag);
        if (length < 0x80) {
            put(static_cast<std::uint8_t>(length));
            return;
        }
        const std::size_t lengthBytes = lengthFieldSize(length) - 1;
        put(static_cast<std::uint8_t>(0x80 | lengthBytes));
        for (std::size_t index = lengthBytes; index-- > 0;) put(static_cast<std::uint8_t>(length >> (8 * index)));
    }

    void bytes(std::span<const std::uint8_t> data) {
        for (const std::uint8_t byte : data) put(byte);
    }

    void integer(const BIGNUM* number) {
        const std::size_t length = integerContentLength(number);
        header(integerTag, length);
        const auto bytes = static_cast<std::size_t>(BN_num_bytes(number));
        if (out_.size() - used_ < length) failEncoding("The encoding outgrew its size");
        for (std::size_t zero = bytes; zero < length; ++zero) put(0x00);
        used_ += static_cast<std::size_t>(BN_bn2bin(number, out_.data() + used_));
    }

    bool isFull() const noexcept { return used_ == out_.size(); }

private:
    void put(std::uint8_t byte) {
        if (used_ == out_.size()) failEncoding("The encoding outgrew its size");
        out_[used_++] = byte;
    }

    std::span<std::uint8_t> out_;
    std::size_t used_ = 0;
};

// --- Reading -----------------------------------------------------------------------------

// Strict DER: definite lengths in their shortest form, nothing past the end.
class DerReader {
public:
    explicit DerReader(std::span<const std::uint8_t> data) : data_(data) {}

    bool atEnd() const noexcept { return data_.empty(); }

    // The content of the next element, which must carry the tag.
    std::span<const std::uint8_t> element(std::uint8_t tag, const char* what) {
        if (data_.size() < 2 || data_[0] != tag) reject(std::string("Expected ") + what);
        std::size_t length = data_[1];
        std::size_t offset = 2;
        if (length >= 0x80) {
            const std::size_t lengthBytes = length & 0x7F;
            if (lengthBytes == 0 || lengthBytes > sizeof(std::uint32_t) || data_.size() < offset + lengthBytes ||
                data_[offset] == 0) {
                reject(std::string("Not a DER length in ") + what);
            }
            length = 0;
            for (std::size_t index = 0; index < lengthBytes; ++index) length = (length << 8) | data_[offset++];
            if (length < 0x80) reject(std::string("Not a DER length in ") + what);
        }
        if (data_.size() - offset < length) reject(std::string("Truncated ") + what);
        const std::span<const std::uint8_t> content = data_.subspan(offset, length);
        data_ = data_.subspan(offset + length);
        return content;
    }

private:
    std::span<const std::uint8_t> data_;
};

// A non-negative INTEGER in its shortest form.
SecretBignumPtr readNumber(DerReader& reader) {
    const std::span<const std::uint8_t> content = reader.element(integerTag, "an RSAPrivateKey number");
    if (content.empty() || (content[0] & 0x80) != 0) reject("An RSAPrivateKey number is not a positive integer");
    if (content.size() > 1 && content[0] == 0 && (content[1] & 0x80) == 0) {
        reject("An RSAPrivateKey number is not in its shortest form");
    }
    SecretBignumPtr number(BN_secure_new());
    if (!number || BN_bin2bn(content.data(), static_cast<int>(content.size()), number.get()) == nullptr) {
        reject(OpenSslErrors::drain("BN_bin2bn failed"));
    }
    return number;
}

// The inner RSAPrivateKey of a PrivateKeyInfo, as the key's numbers.
SecretNumbers readRsaPrivateKey(std::span<const std::uint8_t> der) {
    DerReader outer(der);
    DerReader key(outer.element(sequenceTag, "an RSAPrivateKey"));
    if (!outer.atEnd()) reject("Excess bytes after the RSAPrivateKey");
    const std::span<const std::uint8_t> version = key.element(integerTag, "the RSAPrivateKey version");
    if (version.size() != 1 || version[0] != 0x00) reject("Not a two-prime RSAPrivateKey (version 0)");
    SecretNumbers numbers;
    for (SecretBignumPtr& number : numbers) number = readNumber(key);
    if (!key.atEnd()) reject("Excess elements in the RSAPrivateKey");
    return numbers;
}

}  // namespace

WipedBytes RSAPrivateKeyInfo::encode(EVP_PKEY* key) {
    OpenSslErrors::clear();
    SecretNumbers numbers;
    std::size_t rsaKeyContent = versionZero.size();
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        BIGNUM* number = BN_secure_new();
        numbers[index].reset(number);
        if (number == nullptr || EVP_PKEY_get_bn_param(key, numberNames[index], &number) != 1) {
            failEncoding(OpenSslErrors::drain(std::string("The key has no ") + numberNames[index]));
        }
        rsaKeyContent += elementSize(integerContentLength(number));
    }
    // RSAPrivateKey version 0 has room for two primes only.
    BIGNUM* thirdPrime = BN_secure_new();
    const SecretBignumPtr thirdPrimeOwner(thirdPrime);
    if (thirdPrime != nullptr && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_FACTOR3, &thirdPrime) == 1) {
        failEncoding("The key has more than two primes");
    }
    OpenSslErrors::clear();

    const std::size_t rsaKeySize = elementSize(rsaKeyContent);
    const std::size_t infoContent = versionZero.size() + rsaEncryptionAlgorithm.size() + elementSize(rsaKeySize);
    WipedBytes der(Bytes(elementSize(infoContent)));
    DerWriter writer(der.bytes());
    writer.header(sequenceTag, infoContent);
    writer.bytes(versionZero);
    writer.bytes(rsaEncryptionAlgorithm);
    writer.header(octetStringTag, rsaKeySize);
    writer.header(sequenceTag, rsaKeyContent);
    writer.bytes(versionZero);
    for (const SecretBignumPtr& number : numbers) writer.integer(number.get());
    if (!writer.isFull()) failEncoding("The encoding fell short of its size");
    return der;
}

EvpPkeyPtr RSAPrivateKeyInfo::decode(const Bytes& der) {
    OpenSslErrors::clear();
    // The PrivateKeyInfo around the key is OpenSSL's to read: its structure clears the key's
    // bytes when it is freed.
    const unsigned char* in = der.data();
    const Pkcs8KeyInfoPtr keyInfo(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &in, static_cast<long>(der.size())));
    if (!keyInfo) reject(OpenSslErrors::drain("Not a DER PKCS #8 PrivateKeyInfo"));
    if (in != der.data() + der.size()) reject("Excess bytes after the PrivateKeyInfo");
    const ASN1_OBJECT* algorithm = nullptr;
    const unsigned char* rsaKey = nullptr;
    int rsaKeyLength = 0;
    if (PKCS8_pkey_get0(&algorithm, &rsaKey, &rsaKeyLength, nullptr, keyInfo.get()) != 1) {
        reject(OpenSslErrors::drain("The PrivateKeyInfo holds no key"));
    }
    if (OBJ_obj2nid(algorithm) != NID_rsaEncryption) reject("The PrivateKeyInfo does not hold an RSA key");
    const SecretNumbers numbers = readRsaPrivateKey({rsaKey, static_cast<std::size_t>(rsaKeyLength)});

    const std::unique_ptr<OSSL_PARAM_BLD, ParamBuilderDeleter> builder(OSSL_PARAM_BLD_new());
    if (!builder) reject(OpenSslErrors::drain("OSSL_PARAM_BLD_new failed"));
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        if (OSSL_PARAM_BLD_push_BN(builder.get(), numberNames[index], numbers[index].get()) != 1) {
            reject(OpenSslErrors::drain("OSSL_PARAM_BLD_push_BN failed"));
        }
    }
    const std::unique_ptr<OSSL_PARAM, ParamBuilderDeleter> params(OSSL_PARAM_BLD_to_param(builder.get()));
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1) {
        reject(OpenSslErrors::drain("The RSAPrivateKey numbers do not make a key"));
    }
    return EvpPkeyPtr(key);
}

}  // namespace rq7150
