#include "platform/WholeFile.h"

#include <algorithm>
#include <climits>

#include <windows.h>

#include "common/IOFailure.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

[[noreturn]] void raiseFileFailure(const std::filesystem::path& path, DWORD error) {
    throw IOFailure(WindowsText::toUtf8(path.native()) + ": " + WindowsText::errorText(error));
}

}  // namespace

void writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> content, FileAccess /*access*/) {
    // Windows runs a file by its name, not by a mode bit, and access comes from the directory's
    // inherited entries (the staging directory grants its owner alone), so both kinds of access
    // are the same file here.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) raiseFileFailure(path, GetLastError());
    DWORD writeError = ERROR_SUCCESS;
    std::size_t written = 0;
    while (written < content.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, INT_MAX));
        DWORD count = 0;
        if (!WriteFile(file, content.data() + written, chunk, &count, nullptr)) {
            writeError = GetLastError();
            break;
        }
        if (count == 0) {
            writeError = ERROR_WRITE_FAULT;
            break;
        }
        written += count;
    }
    const BOOL closed = CloseHandle(file);
    const DWORD closeError = closed ? ERROR_SUCCESS : GetLastError();
    if (writeError != ERROR_SUCCESS) raiseFileFailure(path, writeError);
    if (!closed) raiseFileFailure(path, closeError);
}

}  // namespace rq7150::platform
