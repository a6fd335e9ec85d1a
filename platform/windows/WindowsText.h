#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace rq7150::platform {

// Text at the Windows API boundary: the API speaks UTF-16, the rest of the system UTF-8.
class WindowsText {
public:
    // Malformed input becomes U+FFFD rather than failing: these texts go into messages and
    // command lines, where a replaced character is better than no text.
    static std::wstring toWide(std::string_view utf8);
    static std::string toUtf8(std::wstring_view wide);

    // The system's own description of an error code, without its trailing line end.
    static std::string errorText(DWORD errorCode);
};

}  // namespace rq7150::platform
