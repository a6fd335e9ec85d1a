#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rq7150 {

// The JSON parser refuses exponents beyond the int range; every such exponent reads as infinite
// or zero, and so does one of 999999999, so their digits are rewritten in place, keeping each
// text position. That holds while the mantissa's digits cannot move the decimal order by as
// much, i.e. for any text shorter than some hundred million characters.
class ExponentClamp {
public:
    // The text with every huge exponent rewritten, or none when it has no such exponent.
    static std::optional<std::string> clamp(std::string_view text);
};

}  // namespace rq7150
