#pragma once

#include "common/Bytes.h"

#include <openssl/crypto.h>

#include <cstddef>

namespace rq7150 {

// Key material in transit (decoded key text, a decrypted key block, raw key bytes): overwritten
// when it goes out of scope, on the failure paths too. Move-only.
class WipedBytes {
public:
    explicit WipedBytes(Bytes bytes) noexcept : bytes_(std::move(bytes)) {}
    ~WipedBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    WipedBytes(WipedBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
    WipedBytes& operator=(WipedBytes&&) = delete;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;

    const Bytes& bytes() const noexcept { return bytes_; }
    Bytes& bytes() noexcept { return bytes_; }

    // Shrinks to `size` bytes. The bytes cut off are wiped first: a shrinking vector keeps its
    // storage, and the destructor only reaches the bytes that are still inside the size.
    void truncate(std::size_t size) noexcept {
        if (size >= bytes_.size()) return;
        OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
        bytes_.resize(size);
    }

private:
    Bytes bytes_;
};

}  // namespace rq7150
