#include "platform/InputPipe.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <windows.h>

#include "common/IOFailure.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

HANDLE asHandle(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] void raiseReadFailure(DWORD error) {
    throw IOFailure("Unable to read from pipe: " + WindowsText::errorText(error));
}

}  // namespace

InputPipe::~InputPipe() {
    if (handle_ >= 0) CloseHandle(asHandle(handle_));
}

InputPipe::InputPipe(InputPipe&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InputPipe& InputPipe::operator=(InputPipe&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) CloseHandle(asHandle(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

std::size_t InputPipe::read(std::span<std::uint8_t> buffer) {
    if (handle_ < 0) throw IOFailure("Stream closed");
    if (buffer.empty()) return 0;
    // With an OVERLAPPED block the read works on both kinds of pipe handle: a synchronous one
    // completes in the call, an overlapped one (our end of a child's pipe) completes later.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) raiseReadFailure(GetLastError());
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), INT_MAX));
    DWORD count = 0;
    DWORD error = ERROR_SUCCESS;
    // A writer's zero-byte write arrives as a successful read of nothing; only a broken pipe
    // is the end of the stream.
    while (count == 0 && error == ERROR_SUCCESS) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        BOOL done = ReadFile(asHandle(handle_), buffer.data(), wanted, &count, &overlapped);
        if (!done && GetLastError() == ERROR_IO_PENDING)
            done = GetOverlappedResult(asHandle(handle_), &overlapped, &count, TRUE);
        if (!done) error = GetLastError();
    }
    CloseHandle(event);
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    if (error != ERROR_SUCCESS) raiseReadFailure(error);
    return count;
}

}  // namespace rq7150::platform
