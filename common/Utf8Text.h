#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/Bytes.h"

namespace rq7150 {

// Bytes read as UTF-8 text, every malformed sequence replaced by U+FFFD; never fails.
class Utf8Text {
public:
    static std::string fromBytes(const Bytes& bytes);

    // The same for bytes already held as a string: well-formed text is handed back as it is,
    // without a copy, so that a large answer is not held twice.
    static std::string fromString(std::string bytes);

    // The number of characters (code points) in well-formed UTF-8 text, as fromBytes gives it.
    static std::size_t characterCount(std::string_view text) noexcept;
};

}  // namespace rq7150
