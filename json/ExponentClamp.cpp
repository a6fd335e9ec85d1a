#include "json/ExponentClamp.h"

#include <algorithm>
#include <cstddef>

#include "common/TextEdits.h"

namespace rq7150 {

std::optional<std::string> ExponentClamp::clamp(std::string_view text) {
    constexpr std::size_t clampDigits = 9;
    std::optional<std::string> clamped;
    std::size_t index = 0;
    while (index < text.size()) {
        const char character = text[index];
        if (character == '"') {
            for (++index; index < text.size() && text[index] != '"'; ++index) {
                if (text[index] == '\\') ++index;
            }
            ++index;
            continue;
        }
        if (character != 'e' && character != 'E') {
            ++index;
            continue;
        }
        // Outside strings, an "e" is part of a literal (true, false) or of a number's exponent;
        // only the exponent is followed by a sign or a digit.
        std::size_t digitsBegin = index + 1;
        if (digitsBegin < text.size() && (text[digitsBegin] == '+' || text[digitsBegin] == '-')) ++digitsBegin;
        std::size_t significant = digitsBegin;
        while (significant < text.size() && text[significant] == '0') ++significant;
        std::size_t digitsEnd = significant;
        while (digitsEnd < text.size() && isAsciiDigit(text[digitsEnd])) ++digitsEnd;
        if (digitsEnd - significant > clampDigits) {
            if (!clamped) clamped.emplace(text);
            std::fill(clamped->begin() + static_cast<std::ptrdiff_t>(digitsBegin),
                      clamped->begin() + static_cast<std::ptrdiff_t>(digitsEnd - clampDigits), '0');
            std::fill(clamped->begin() + static_cast<std::ptrdiff_t>(digitsEnd - clampDigits),
                      clamped->begin() + static_cast<std::ptrdiff_t>(digitsEnd), '9');
        }
        index = std::max(digitsEnd, index + 1);
    }
    return clamped;
}

}  // namespace rq7150
