#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rq7150::platform {

// The system's converters from named character sets to UTF-8.
class CharsetConverter {
public:
    // The text as UTF-8, every malformed or unmappable sequence replaced by U+FFFD; none when
    // the system does not know the character set. The name is a plain registered name.
    static std::optional<std::string> toUtf8(std::string_view encoded, std::string_view charset);
};

}  // namespace rq7150::platform
