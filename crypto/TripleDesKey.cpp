#include "crypto/TripleDesKey.h"

#include <openssl/crypto.h>

#include <bit>

namespace rq7150 {

namespace {

// Bits 1 to 7 stay; bit 0 makes the count of one bits odd. Written here because the library's
// own parity helper belongs to its deprecated DES interface.
std::uint8_t withOddParity(std::uint8_t byte) noexcept {
    const auto high = static_cast<std::uint8_t>(byte & 0xFEU);
    return static_cast<std::uint8_t>(high | ((std::popcount(high) & 1) ^ 1));
}

}  // namespace

TripleDesKey::TripleDesKey(const std::uint8_t* keyBytes) noexcept {
    for (std::size_t index = 0; index < size; ++index) bytes_[index] = withOddParity(keyBytes[index]);
}

TripleDesKey::~TripleDesKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

TripleDesKey::TripleDesKey(TripleDesKey&& other) noexcept : bytes_(other.bytes_) {
    OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
}

TripleDesKey& TripleDesKey::operator=(TripleDesKey&& other) noexcept {
    if (this != &other) {
        bytes_ = other.bytes_;
        OPENSSL_cleanse(other.bytes_.data(), other.bytes_.size());
    }
    return *this;
}

bool operator==(const TripleDesKey& left, const TripleDesKey& right) noexcept {
    return CRYPTO_memcmp(left.bytes_.data(), right.bytes_.data(), TripleDesKey::size) == 0;
}

}  // namespace rq7150
