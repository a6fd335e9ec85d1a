/*
 * Reads from and closes a POSIX descriptor; a move leaves -1 behind, so one descriptor is not
 * closed by two owners.
 */
#include "platform/InputPipe.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "common/IOFailure.h"

namespace rq7150::platform {

InputPipe::~InputPipe() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

InputPipe::InputPipe(InputPipe&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InputPipe& InputPipe::operator=(InputPipe&& other) noexcept {
    if (this != &other) {
        // Closed before being overwritten, or the old descriptor would leak.
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

std::size_t InputPipe::read(std::span<std::uint8_t> buffer) {
    if (handle_ < 0) throw IOFailure("Stream closed");
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
        // May be fewer bytes than the buffer holds. An empty buffer also gives 0, which looks like
        // the end of the stream.
        if (count >= 0) return static_cast<std::size_t>(count);
        // A signal that interrupts the wait just restarts it.
        if (errno != EINTR) throw IOFailure("Unable to read from pipe: " + std::generic_category().message(errno));
    }
}

}  // namespace rq7150::platform
