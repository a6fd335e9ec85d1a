#pragma once

#include "common/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace rq7150 {

// One payload protected by the hybrid scheme: the payload under a Triple-DES key, that key under
// the recipient's RSA key, and the Triple-DES initialisation vector. Any field may be absent,
// which is not the same as empty. Immutable once made.
class CryptoPacket final {
public:
    CryptoPacket(std::optional<Bytes> encryptedData, std::optional<Bytes> encryptedSymmetricKey,
                 std::optional<Bytes> symmetricCipherInitializationVector);

    const std::optional<Bytes>& getEncryptedData() const noexcept { return encryptedData_; }
    const std::optional<Bytes>& getEncryptedSymmetricKey() const noexcept { return encryptedSymmetricKey_; }
    const std::optional<Bytes>& getSymmetricCipherInitializationVector() const noexcept {
        return symmetricCipherInitializationVector_;
    }

    // The three value operations are the record's virtual ones, declared in their fixed order.

    // False for an absent (null) other; otherwise field by field, absent matching only absent.
    virtual bool equals(const CryptoPacket* other) const noexcept;

    // 31-based polynomial over the signed byte values, in wrapping 32-bit arithmetic.
    virtual std::int32_t hashCode() const noexcept;

    // Multi-line text of the three fields; NullReferenceFailure (no message) if one is absent.
    virtual std::string toString() const;

    // An object of any other type is never equal to a packet.
    // The formatter of the tool chain lays requires clauses out badly.
    // clang-format off
    template <typename Other>
        requires(!std::is_same_v<std::remove_cv_t<Other>, CryptoPacket>)
    bool equals(const Other* /*other*/) const noexcept {
        // clang-format on
        return false;
    }

    friend bool operator==(const CryptoPacket& left, const CryptoPacket& right) noexcept { return left.equals(&right); }

    // "[n, n, ...]" of the signed byte values, breaking the line (LF, then the indent) before
    // every 26th number from the 26th on. NullReferenceFailure (no message) for an absent string.
    static std::string toReadableOutput(std::string_view indent, const std::optional<Bytes>& bytes);

    // Hash of one byte string: 0 when absent, else 1 folded with 31 * h + byte.
    static std::int32_t hashOf(const std::optional<Bytes>& bytes) noexcept;

private:
    std::optional<Bytes> encryptedData_;
    std::optional<Bytes> encryptedSymmetricKey_;
    std::optional<Bytes> symmetricCipherInitializationVector_;
};

}  // namespace rq7150
