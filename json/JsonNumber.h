#pragma once

#include <string_view>

#include "json/JsonValue.h"

namespace rq7150 {

// The value of a JSON number from its text, which must follow the JSON number grammar: without
// fraction and exponent an exact integer (32 bits, 64 bits or digits by size; -0 is 0), else the
// nearest double, infinite or zero beyond the double range.
class JsonNumber {
public:
    static JsonValue fromText(std::string_view numberText);

private:
    static double outOfRangeValue(std::string_view numberText);
};

}  // namespace rq7150
