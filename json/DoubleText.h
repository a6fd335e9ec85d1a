#pragma once

#include <string>

namespace rq7150 {

// The text form of a double: the shortest digits that read back as the same double, plain from
// 10^-3 up to below 10^7 (1.0, 0.25), else one digit, a point, digits, "E" and the exponent
// (1.0E7, 1.5E-4); 0.0 and -0.0; "NaN", "Infinity" and "-Infinity".
class DoubleText {
public:
    static std::string format(double value);
};

}  // namespace rq7150
