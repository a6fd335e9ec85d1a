#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rq7150::service {

// Turns UTF-8 text into a named character set, for answers that name one in their Content-Type.
class CharsetEncoder {
public:
    // Characters that the set cannot hold become "?"; none when the set is not known.
    static std::optional<std::string> fromUtf8(std::string_view text, std::string_view charset);
};

}  // namespace rq7150::service
