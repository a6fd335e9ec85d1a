#pragma once

#include <string>
#include <string_view>

namespace rq7150::platform {

// UTF-8 to code page 437, the console's OEM code page. Written by hand: the platform converters
// substitute "best fit" look-alikes, while the console lines need "?" for every character outside
// the code page and for every byte of malformed UTF-8.
class CodePage437 {
public:
    static std::string fromUtf8(std::string_view utf8);
};

}  // namespace rq7150::platform
