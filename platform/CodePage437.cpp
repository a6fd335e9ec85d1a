#include "platform/CodePage437.h"

#include <array>
#include <cstdint>

namespace rq7150::platform {
namespace {

// Unicode code points of the bytes 0x80 to 0xFF; 0x00 to 0x7F are ASCII.
constexpr std::array<char32_t, 128> upperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

char encode(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<char>(codePoint);
    for (std::size_t index = 0; index < upperHalf.size(); ++index) {
        if (upperHalf[index] == codePoint) return static_cast<char>(0x80 + index);
    }
    return '?';
}

// Length of the UTF-8 sequence that starts with this byte, 0 for a byte that cannot start one.
std::size_t sequenceLength(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::string CodePage437::fromUtf8(std::string_view utf8) {
    std::string encoded;
    encoded.reserve(utf8.size());
    std::size_t position = 0;
    while (position < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[position]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0 || position + length > utf8.size()) {
            encoded += '?';
            ++position;
            continue;
        }
        char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        bool wellFormed = true;
        for (std::size_t offset = 1; offset < length; ++offset) {
            const auto next = static_cast<std::uint8_t>(utf8[position + offset]);
            if ((next & 0xC0) != 0x80) {
                wellFormed = false;
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are malformed too.
        if (wellFormed && length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))) wellFormed = false;
        if (wellFormed && length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)) wellFormed = false;
        if (!wellFormed) {
            encoded += '?';
            ++position;
            continue;
        }
        encoded += encode(codePoint);
        position += length;
    }
    return encoded;
}

}  // namespace rq7150::platform
