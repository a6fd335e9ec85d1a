#pragma once

#include <cstddef>
#include <string_view>

namespace rq7150 {

// One UTF-8 sequence within a text, read by the rules of RFC 3629: overlong forms, surrogates
// and values beyond U+10FFFF are malformed.
class Utf8Sequence {
public:
    // The length of the well-formed sequence that starts at the position, 0 when there is none.
    static std::size_t lengthAt(std::string_view text, std::size_t position) noexcept;

    // The code point of a well-formed sequence (as lengthAt found it).
    static char32_t decode(std::string_view sequence) noexcept;
};

}  // namespace rq7150
