/*
 * Validates and decodes single UTF-8 sequences in two steps: lengthAt finds how many bytes form a
 * well-formed sequence, and decode turns exactly those bytes into a code point without checking
 * them again.
 */
#include "common/Utf8Sequence.h"

#include <cstdint>

namespace rq7150 {

// The position must lie inside the text, since the lead byte is read before any bounds check.
std::size_t Utf8Sequence::lengthAt(std::string_view text, std::size_t position) noexcept {
    const auto byteAt = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
    const std::uint8_t lead = byteAt(position);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The range of the second byte is what rules out overlong forms, surrogates and values
    // beyond U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must precede the reads below, which are unchecked.
    if (position + length > text.size()) return 0;
    if (byteAt(position + 1) < low || byteAt(position + 1) > high) return 0;
    for (std::size_t offset = 2; offset < length; ++offset) {
        if ((byteAt(position + offset) & 0xC0) != 0x80) return 0;
    }
    return length;
}

char32_t Utf8Sequence::decode(std::string_view sequence) noexcept {
    const auto lead = static_cast<std::uint8_t>(sequence.front());
    if (sequence.size() == 1) return lead;
    // The mask keeps the payload bits of the lead byte: for E2 82 AC it is 0x7F >> 3 = 0x0F,
    // giving 2, then 0x82, then 0x20AC.
    char32_t codePoint = lead & (0x7F >> sequence.size());
    for (std::size_t offset = 1; offset < sequence.size(); ++offset) {
        codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(sequence[offset]) & 0x3F);
    }
    return codePoint;
}

}  // namespace rq7150
