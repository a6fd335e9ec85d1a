#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rq7150::standin {

// Checks a text as Intel HEX: every record well formed with a correct checksum, and exactly
// one end-of-file record, the last one. Blank lines are allowed.
class IntelHexCheck {
public:
    // None when the text is valid, else what is wrong and on which line.
    static std::optional<std::string> findError(std::string_view text);
};

}  // namespace rq7150::standin
