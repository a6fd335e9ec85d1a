#include "platform/OutputPipe.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "common/IOFailure.h"

namespace rq7150::platform {
namespace {

[[noreturn]] void raiseWriteFailure(int error) {
    throw IOFailure("Unable to write to pipe: " + std::generic_category().message(error));
}

// Waits until the pipe takes bytes again; false when the deadline has passed first.
bool waitWritable(int descriptor, std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            timeoutMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
        }
        pollfd entry{descriptor, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno != EINTR) raiseWriteFailure(errno);
        // POLLERR on a pipe means the reading end has gone: the write below reports EPIPE.
        if (ready > 0) return true;
    }
}

}  // namespace

OutputPipe::~OutputPipe() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

OutputPipe::OutputPipe(OutputPipe&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputPipe& OutputPipe::operator=(OutputPipe&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

bool OutputPipe::write(std::string_view data, std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (handle_ < 0) throw IOFailure("Stream closed");
    const int descriptor = static_cast<int>(handle_);
    // Non-blocking, so that a reader that stops taking bytes cannot hold us past the deadline.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) raiseWriteFailure(errno);
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = ::write(descriptor, data.data() + written, data.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable(descriptor, deadline)) return false;
        } else if (count < 0 && errno != EINTR) {
            raiseWriteFailure(errno);
        }
    }
    return true;
}

void OutputPipe::close() {
    if (handle_ < 0) return;
    const int descriptor = static_cast<int>(std::exchange(handle_, -1));
    // The descriptor is released even when close reports a failure, so it is never retried.
    if (::close(descriptor) < 0 && errno != EINTR) {
        throw IOFailure("Unable to close pipe: " + std::generic_category().message(errno));
    }
}

}  // namespace rq7150::platform
