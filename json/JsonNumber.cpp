#include "json/JsonNumber.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "common/InvalidInputFailure.h"
#include "common/TextEdits.h"

namespace rq7150 {
namespace {

[[noreturn]] void failNumber(std::string_view numberText) {
    throw InvalidInputFailure("Not a JSON number: \"" + std::string(numberText) + "\"");
}

}  // namespace

JsonValue JsonNumber::fromText(std::string_view numberText) {
    const bool hasFractionOrExponent = numberText.find_first_of(".eE") != std::string_view::npos;
    const char* const begin = numberText.data();
    const char* const end = begin + numberText.size();
    if (!hasFractionOrExponent) {
        std::int64_t integer = 0;
        const auto [stop, error] = std::from_chars(begin, end, integer);
        if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range)) failNumber(numberText);
        if (error == std::errc::result_out_of_range) return JsonValue::bigInteger(std::string(numberText));
        if (std::in_range<std::int32_t>(integer)) return JsonValue(static_cast<std::int32_t>(integer));
        return JsonValue(integer);
    }
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range)) failNumber(numberText);
    // from_chars leaves the value alone when it is beyond the double range.
    if (error == std::errc::result_out_of_range) number = outOfRangeValue(numberText);
    return JsonValue(number);
}

double JsonNumber::outOfRangeValue(std::string_view numberText) {
    const bool negative = numberText.starts_with('-');
    const std::size_t exponentMark = std::min(numberText.find_first_of("eE"), numberText.size());
    const std::string_view mantissa = numberText.substr(negative ? 1 : 0, exponentMark - (negative ? 1 : 0));
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());

    // The decimal place of the first non-zero digit plus the written exponent tells an overflow
    // from an underflow; the digits may put it far from the written exponent (0.0001e310, 1000e-330).
    const std::size_t firstNonZero = mantissa.find_first_of("123456789");
    if (firstNonZero == std::string_view::npos) return negative ? -0.0 : 0.0;
    std::int64_t order = firstNonZero < point ? static_cast<std::int64_t>(point - firstNonZero) - 1
                                              : -static_cast<std::int64_t>(firstNonZero - point);
    if (exponentMark < numberText.size()) {
        std::size_t index = exponentMark + 1;
        const bool negativeExponent = index < numberText.size() && numberText[index] == '-';
        if (index < numberText.size() && (numberText[index] == '-' || numberText[index] == '+')) ++index;
        // Saturates far beyond any place that the digits of a document could offset.
        constexpr std::int64_t saturation = std::int64_t{1} << 40;
        std::int64_t exponent = 0;
        for (; index < numberText.size() && isAsciiDigit(numberText[index]); ++index) {
            if (exponent < saturation) exponent = exponent * 10 + (numberText[index] - '0');
        }
        order += negativeExponent ? -exponent : exponent;
    }
    const double magnitude = order >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace rq7150
