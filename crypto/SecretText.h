#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace rq7150 {

// Text that must not outlive its use, such as a private key's Base64 form: its storage is
// overwritten when the holder is destroyed or assigned over. Move-only, so no stray copies.
class SecretText {
public:
    // `size` characters of storage, all NUL, plus one NUL past the end.
    explicit SecretText(std::size_t size);
    ~SecretText();

    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    std::string_view view() const noexcept { return {characters_.get(), size_}; }
    std::size_t size() const noexcept { return size_; }
    // Writable storage of size() + 1 characters, for filling the text in place.
    char* data() noexcept { return characters_.get(); }

private:
    void wipe() noexcept;

    std::unique_ptr<char[]> characters_;
    std::size_t size_;
};

}  // namespace rq7150
