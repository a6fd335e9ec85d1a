#include "platform/TempDirectory.h"

#include <windows.h>

namespace rq7150::platform {

std::filesystem::path systemTempDirectory() {
    // GetTempPathW: TMP, TEMP, USERPROFILE or the Windows directory, ending in a backslash.
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    // When the buffer is too small the result is the needed size with the terminator; on success
    // it is the length without it. A result above the buffer size therefore means retry.
    if (length > buffer.size()) {
        buffer.resize(length);
        length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length > buffer.size()) return std::filesystem::path(L"C:\\Windows\\Temp");
    buffer.resize(length);
    // A root such as "C:\" has no relative path and keeps its backslash below, since "C:" alone
    // would mean the current directory of that drive.
    std::filesystem::path path(buffer);
    // "C:\Temp\" and "C:\Temp" name the same directory; without the backslash it reads better.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

}  // namespace rq7150::platform
