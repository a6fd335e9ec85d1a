/*
 * Keeps secret characters in one heap buffer that moves from holder to holder, so wiping it once,
 * before it is freed, clears them.
 */
#include "crypto/SecretText.h"

#include <openssl/crypto.h>

namespace rq7150 {

SecretText::SecretText(std::size_t size) : characters_(std::make_unique<char[]>(size + 1)), size_(size) {}

SecretText::~SecretText() { wipe(); }

SecretText::SecretText(SecretText&& other) noexcept : characters_(std::move(other.characters_)), size_(other.size_) {
    other.size_ = 0;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        // Must come first: the move assignment frees the old buffer, and size_ still matches it
        // here.
        wipe();
        characters_ = std::move(other.characters_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

void SecretText::wipe() noexcept {
    if (characters_) OPENSSL_cleanse(characters_.get(), size_ + 1);
}

}  // namespace rq7150
