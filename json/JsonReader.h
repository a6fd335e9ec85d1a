#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "json/SafeMap.h"

namespace rq7150 {

// Reads one strict JSON document whose top-level value is an object (or the literal null) into a
// SafeMap; what follows the top-level value is not read.
class JsonReader {
public:
    // Objects nested deeper than this fail like malformed text: deep enough for any settings
    // document, shallow enough that the recursive reader and the printers stay far from the
    // stack's end.
    static constexpr std::size_t maxDepth = 512;

    static std::optional<SafeMap> read(std::string_view text);
};

}  // namespace rq7150
