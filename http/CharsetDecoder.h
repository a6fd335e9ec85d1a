#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rq7150 {

// Turns text in a named character set into UTF-8.
class CharsetDecoder {
public:
    // The text as UTF-8, every malformed or unmappable sequence replaced by U+FFFD; none when
    // the character set is not known. Well-formed UTF-8 is handed back without a copy.
    static std::optional<std::string> toUtf8(std::string encoded, std::string_view charset);
};

}  // namespace rq7150
