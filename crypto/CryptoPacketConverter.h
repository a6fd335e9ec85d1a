#pragma once

#include "common/Bytes.h"
#include "crypto/CryptoPacket.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rq7150 {

// The packet's travelling form: the three byte strings in field order, each after its length as a
// 32-bit big-endian signed integer, the whole as one line of standard Base64.
class CryptoPacketConverter {
public:
    CryptoPacketConverter() = delete;

    // All three fields must be present (NullReferenceFailure otherwise); any may be empty.
    static std::string convert(const CryptoPacket& packet);

    // CryptoException for bytes that do not form a packet; InvalidInputFailure (from Base64) for
    // text that is not strict Base64. Bytes after the third byte string are ignored.
    static CryptoPacket convert(std::string_view text);

private:
    // Reads one length and the bytes after it from the front of `remaining`, and moves
    // `remaining` past them. The bytes are given as a view into `remaining`'s storage.
    static std::span<const std::uint8_t> readByteArray(std::span<const std::uint8_t>& remaining);
};

}  // namespace rq7150
