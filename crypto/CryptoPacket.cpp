/*
 * Compares, hashes and prints three optional byte strings. Equality and hash read the same fields,
 * so equal packets hash alike. Hashing and printing both take bytes as signed numbers through
 * signedValue, but they part ways on an absent field: it hashes to 0, while printing throws.
 */
#include "crypto/CryptoPacket.h"

#include "common/NullReferenceFailure.h"

namespace rq7150 {

namespace {

// Unsigned arithmetic wraps by definition; the result is the same bit pattern as the signed
// two's-complement computation.
std::uint32_t foldHash(std::uint32_t hash, std::int32_t value) noexcept {
    // Starting from 1, the single byte 0xFF counts as -1 and gives 31 * 1 - 1 = 30.
    return hash * 31U + static_cast<std::uint32_t>(value);
}

std::int32_t signedValue(std::uint8_t byte) noexcept { return static_cast<std::int8_t>(byte); }

}  // namespace

CryptoPacket::CryptoPacket(std::optional<Bytes> encryptedData, std::optional<Bytes> encryptedSymmetricKey,
                           std::optional<Bytes> symmetricCipherInitializationVector)
    : encryptedData_(std::move(encryptedData)),
      encryptedSymmetricKey_(std::move(encryptedSymmetricKey)),
      symmetricCipherInitializationVector_(std::move(symmetricCipherInitializationVector)) {}

bool CryptoPacket::equals(const CryptoPacket* other) const noexcept {
    if (other == this) return true;
    if (other == nullptr) return false;
    return encryptedData_ == other->encryptedData_ && encryptedSymmetricKey_ == other->encryptedSymmetricKey_ &&
           symmetricCipherInitializationVector_ == other->symmetricCipherInitializationVector_;
}

std::int32_t CryptoPacket::hashOf(const std::optional<Bytes>& bytes) noexcept {
    // An empty string keeps the seed 1 below, so absent and empty hash differently, as they also
    // compare unequal.
    if (!bytes) return 0;
    std::uint32_t hash = 1;
    for (const std::uint8_t byte : *bytes) hash = foldHash(hash, signedValue(byte));
    return static_cast<std::int32_t>(hash);
}

std::int32_t CryptoPacket::hashCode() const noexcept {
    // The first field's hash is the starting value, with no seed of its own. Three absent fields
    // give 0; three empty ones give 1, then 32, then 993.
    std::uint32_t hash = static_cast<std::uint32_t>(hashOf(encryptedData_));
    hash = foldHash(hash, hashOf(encryptedSymmetricKey_));
    hash = foldHash(hash, hashOf(symmetricCipherInitializationVector_));
    return static_cast<std::int32_t>(hash);
}

std::string CryptoPacket::toReadableOutput(std::string_view indent, const std::optional<Bytes>& bytes) {
    if (!bytes) throw NullReferenceFailure();
    std::string text = "[";
    for (std::size_t index = 0; index < bytes->size(); ++index) {
        if (index > 0) text += ", ";
        // Index 25 is the 26th number, so the first line holds 25 numbers and later full lines
        // hold 26, breaking again at index 51. The separator is already written, so a broken line
        // ends in a comma and a space.
        if (index % 26 == 25) {
            text += '\n';
            text += indent;
        }
        text += std::to_string(signedValue((*bytes)[index]));
    }
    text += ']';
    return text;
}

std::string CryptoPacket::toString() const {
    const std::string indent(16, ' ');
    // Every field is rendered before anything is joined, so an absent one leaves no partial text.
    const std::string data = toReadableOutput(indent, encryptedData_);
    const std::string key = toReadableOutput(indent, encryptedSymmetricKey_);
    const std::string vector = toReadableOutput(indent, symmetricCipherInitializationVector_);
    return "CryptoPacket{\n encryptedData=" + data + ",\n encryptedSymmetricKey=" + key +
           ",\n symmetricCipherInitializationVector=" + vector + "\n}";
}

}  // namespace rq7150
