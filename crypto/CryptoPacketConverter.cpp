#include "crypto/CryptoPacketConverter.h"

#include "common/InvalidInputFailure.h"
#include "common/NullReferenceFailure.h"
#include "crypto/Base64.h"
#include "crypto/CryptoException.h"

#include <array>
#include <cstring>
#include <limits>

namespace rq7150 {

namespace {

constexpr std::size_t lengthFieldSize = 4;

const Bytes& presentField(const std::optional<Bytes>& field, const char* name) {
    if (!field) throw NullReferenceFailure(std::string(name) + " of the packet is absent");
    if (field->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw CryptoException(
            "Cannot convert CryptoPacket into a Base64 String",
            std::make_exception_ptr(InvalidInputFailure(std::string(name) + " of " + std::to_string(field->size()) +
                                                        " bytes does not fit the 32-bit length field")));
    }
    return *field;
}

// Needs room for 4 + size bytes at out and returns the position just past them, where the next
// field begins. A 300-byte string gets the prefix 00 00 01 2C.
std::uint8_t* appendByteString(std::uint8_t* out, const Bytes& bytes) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    out[0] = static_cast<std::uint8_t>(length >> 24);
    out[1] = static_cast<std::uint8_t>(length >> 16);
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    out += lengthFieldSize;
    // An empty container may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

}  // namespace

std::string CryptoPacketConverter::convert(const CryptoPacket& packet) {
    // A braced list is evaluated left to right, so with several absent fields the exception names
    // the first.
    const std::array<const Bytes*, 3> fields = {
        &presentField(packet.getEncryptedData(), "encryptedData"),
        &presentField(packet.getEncryptedSymmetricKey(), "encryptedSymmetricKey"),
        &presentField(packet.getSymmetricCipherInitializationVector(), "symmetricCipherInitializationVector")};

    // Fields of 16, 256 and 8 bytes need 20 + 260 + 12 = 292 bytes. The buffer must be exactly
    // this long, as appendByteString does no bounds check.
    std::size_t payloadSize = 0;
    for (const Bytes* field : fields) payloadSize += lengthFieldSize + field->size();
    Bytes payload(payloadSize);
    std::uint8_t* out = payload.data();
    for (const Bytes* field : fields) out = appendByteString(out, *field);
    return Base64::encode(payload);
}

CryptoPacket CryptoPacketConverter::convert(std::string_view text) {
    // The text's characters are its UTF-8 bytes already; Base64 rejects anything beyond ASCII.
    Bytes payload = Base64::decode(text);
    std::span<const std::uint8_t> remaining(payload);
    const std::span<const std::uint8_t> encryptedData = readByteArray(remaining);
    const std::span<const std::uint8_t> encryptedSymmetricKey = readByteArray(remaining);
    const std::span<const std::uint8_t> initializationVector = readByteArray(remaining);

    // Both views point into payload, so they are copied out before the resize below discards those
    // bytes.
    Bytes keyBytes(encryptedSymmetricKey.begin(), encryptedSymmetricKey.end());
    Bytes vectorBytes(initializationVector.begin(), initializationVector.end());
    // The first byte string, the bulk of an answer, takes over the decoded buffer rather than
    // being copied out of it, so reading a large packet holds one buffer of its size, not two.
    const std::size_t dataSize = encryptedData.size();
    // The data starts 4 bytes in, after its length, so source and target can overlap and memcpy
    // would not do. Ten data bytes move from offsets 4 to 13 down to 0 to 9.
    if (dataSize > 0) std::memmove(payload.data(), encryptedData.data(), dataSize);
    payload.resize(dataSize);
    return CryptoPacket(std::move(payload), std::move(keyBytes), std::move(vectorBytes));
}

std::span<const std::uint8_t> CryptoPacketConverter::readByteArray(std::span<const std::uint8_t>& remaining) {
    if (remaining.size() < lengthFieldSize) {
        throw CryptoException("Byte array does not contain a length - does not represent a CryptoPacketPayload");
    }
    // Each byte is widened to unsigned 32 bits first; otherwise it would promote to int, and a
    // shift by 24 could reach the sign bit.
    const std::uint32_t rawLength = (std::uint32_t{remaining[0]} << 24) | (std::uint32_t{remaining[1]} << 16) |
                                    (std::uint32_t{remaining[2]} << 8) | std::uint32_t{remaining[3]};
    const auto length = static_cast<std::int32_t>(rawLength);
    remaining = remaining.subspan(lengthFieldSize);
    // FF FF FF FF reads as -1 and stops here, which also makes the later cast to size_t exact.
    // Zero passes and gives an empty view.
    if (length < 0) {
        throw CryptoException("Byte array cannot be parsed - does not represent a CryptoPacketPayload");
    }
    // Checked before anything is allocated, so a forged length costs nothing.
    if (static_cast<std::size_t>(length) > remaining.size()) {
        // When nothing follows the length the message says -1, not 0. A length of 5 before 3 bytes
        // reports 3.
        const long long found = remaining.empty() ? -1 : static_cast<long long>(remaining.size());
        throw CryptoException("Invalid Base64 String. Expected " + std::to_string(length) + " bytes but only found " +
                              std::to_string(found));
    }
    const auto bytes = remaining.first(static_cast<std::size_t>(length));
    remaining = remaining.subspan(bytes.size());
    return bytes;
}

}  // namespace rq7150
