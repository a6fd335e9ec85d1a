#include "platform/OutputPipe.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <windows.h>

#include "common/IOFailure.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

HANDLE asHandle(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] void raiseWriteFailure(DWORD error) {
    if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) {
        throw IOFailure("Unable to write to pipe: the reading end has been closed");
    }
    throw IOFailure("Unable to write to pipe: " + WindowsText::errorText(error));
}

// Milliseconds until the deadline for one wait, at least 0; INFINITE without a deadline.
DWORD waitMilliseconds(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

class EventHandle {
public:
    EventHandle() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (event_ == nullptr) raiseWriteFailure(GetLastError());
    }
    ~EventHandle() { CloseHandle(event_); }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
    HANDLE get() const noexcept { return event_; }

private:
    HANDLE event_;
};

}  // namespace

OutputPipe::~OutputPipe() {
    if (handle_ >= 0) CloseHandle(asHandle(handle_));
}

OutputPipe::OutputPipe(OutputPipe&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputPipe& OutputPipe::operator=(OutputPipe&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) CloseHandle(asHandle(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

bool OutputPipe::write(std::string_view data, std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (handle_ < 0) throw IOFailure("Stream closed");
    const HANDLE pipe = asHandle(handle_);
    // Our end of a child's input pipe is overlapped, so a write that the child does not take
    // can be given up at the deadline. On a synchronous handle the same call simply blocks.
    EventHandle event;
    std::size_t written = 0;
    while (written < data.size()) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, INT_MAX));
        DWORD count = 0;
        if (!WriteFile(pipe, data.data() + written, chunk, &count, &overlapped)) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) raiseWriteFailure(error);
            bool finished = false;
            while (!finished) {
                const DWORD wait = WaitForSingleObject(event.get(), waitMilliseconds(deadline));
                if (wait == WAIT_OBJECT_0) {
                    finished = true;
                } else if (wait == WAIT_TIMEOUT) {
                    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
                        // The block lives on this stack frame: the cancelled write must be over
                        // before we return.
                        CancelIoEx(pipe, &overlapped);
                        GetOverlappedResult(pipe, &overlapped, &count, TRUE);
                        return false;
                    }
                } else {
                    const DWORD waitError = GetLastError();
                    CancelIoEx(pipe, &overlapped);
                    GetOverlappedResult(pipe, &overlapped, &count, TRUE);
                    raiseWriteFailure(waitError);
                }
            }
            if (!GetOverlappedResult(pipe, &overlapped, &count, FALSE)) raiseWriteFailure(GetLastError());
        }
        written += count;
    }
    return true;
}

void OutputPipe::close() {
    if (handle_ < 0) return;
    const HANDLE pipe = asHandle(std::exchange(handle_, -1));
    // The handle is released even when closing reports a failure, so it is never retried.
    if (!CloseHandle(pipe)) throw IOFailure("Unable to close pipe: " + WindowsText::errorText(GetLastError()));
}

}  // namespace rq7150::platform
