#include "update7150/Utf8Text.h"

namespace rq7150 {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the position, or 0. The ranges of the second byte rule
// out overlong forms, surrogates and values beyond U+10FFFF.
std::size_t wellFormedLength(const Bytes& bytes, std::size_t position) {
    const std::uint8_t lead = bytes[position];
    if (lead < 0x80) return 1;
    std::size_t length = 0;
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
    if (position + length > bytes.size()) return 0;
    if (bytes[position + 1] < low || bytes[position + 1] > high) return 0;
    for (std::size_t offset = 2; offset < length; ++offset) {
        if ((bytes[position + offset] & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string Utf8Text::fromBytes(const Bytes& bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t position = 0;
    while (position < bytes.size()) {
        const std::size_t length = wellFormedLength(bytes, position);
        if (length == 0) {
            text += replacementCharacter;
            ++position;
        } else {
            text.append(reinterpret_cast<const char*>(bytes.data() + position), length);
            position += length;
        }
    }
    return text;
}

}  // namespace rq7150
