#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rq7150 {

class SymmetricKeyFactory;

// A Triple-DES ("DESede") key: K1, K2 and K3 as bytes 0-7, 8-15 and 16-23, each byte with odd
// parity. Made only by SymmetricKeyFactory. Wiped on destruction; move-only.
class TripleDesKey {
public:
    static constexpr std::size_t size = 24;

    ~TripleDesKey();
    TripleDesKey(TripleDesKey&& other) noexcept;
    TripleDesKey& operator=(TripleDesKey&& other) noexcept;
    TripleDesKey(const TripleDesKey&) = delete;
    TripleDesKey& operator=(const TripleDesKey&) = delete;

    // The key bytes, for the cipher; SymmetricKeyFactory::getRawKey gives a copy.
    const std::array<std::uint8_t, size>& bytes() const noexcept { return bytes_; }

    friend bool operator==(const TripleDesKey& left, const TripleDesKey& right) noexcept;

private:
    friend class SymmetricKeyFactory;
    explicit TripleDesKey(const std::uint8_t* keyBytes) noexcept;

    std::array<std::uint8_t, size> bytes_{};
};

}  // namespace rq7150
