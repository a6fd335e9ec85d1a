#pragma once

#include "common/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rq7150 {

// Standard Base64 (RFC 4648 section 4): the basic alphabet, "=" padding, no line breaks.
class Base64 {
public:
    static std::string encode(const Bytes& bytes);

    // Characters that encoding `size` bytes gives: 4 * ceil(size / 3).
    static std::size_t encodedLength(std::size_t size) noexcept;

    // Writes the encodedLength(size) characters, then one NUL, into `out`, which must hold
    // encodedLength(size) + 1 characters. For callers that keep the text in storage of their own.
    static void encodeInto(const std::uint8_t* data, std::size_t size, char* out);

    // Strict decoding: only alphabet characters, a last group of two or three characters either
    // padded to four with "=" or left unpadded, nothing after the padding. Any other text fails
    // with InvalidInputFailure. Bits of the last character beyond the last whole byte are ignored.
    static Bytes decode(std::string_view text);
};

}  // namespace rq7150
