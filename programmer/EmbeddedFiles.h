#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace rq7150 {

// The data files built into the executable, byte for byte, under their names
// ("data/FXCoreCmdAsm.exe", "data/HidSharp.dll").
class EmbeddedFiles {
public:
    // The content of the named file; raises MissingResourceFailure without a message when the
    // executable carries no file of that name.
    static std::span<const std::uint8_t> get(std::string_view name);
};

}  // namespace rq7150
