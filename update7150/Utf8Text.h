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
    static std::string fromBytes(std::string_view bytes);

    // The number of characters (code points) in well-formed UTF-8 text, as fromBytes gives it.
    static std::size_t characterCount(std::string_view text) noexcept;
};

}  // namespace rq7150
