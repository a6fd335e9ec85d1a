#pragma once

#include <string>

#include "common/Bytes.h"

namespace rq7150 {

// Bytes read as UTF-8 text, every malformed sequence replaced by U+FFFD; never fails.
class Utf8Text {
public:
    static std::string fromBytes(const Bytes& bytes);
};

}  // namespace rq7150
