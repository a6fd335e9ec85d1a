#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rq7150::platform {

// Our writing end of a pipe, owned: closed when the object goes or by close().
class OutputPipe {
public:
    // Takes ownership of an OS handle (a descriptor on POSIX); a negative value owns nothing.
    explicit OutputPipe(std::intptr_t handle) noexcept : handle_(handle) {}
    ~OutputPipe();
    OutputPipe(OutputPipe&& other) noexcept;
    OutputPipe& operator=(OutputPipe&& other) noexcept;
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // Writes all of data. With a deadline, returns false when the reader has not taken
    // everything by then (part of data may have gone); without one, waits as long as it takes.
    // Raises IOFailure, also when the reading end has gone (a child that ended without reading).
    bool write(std::string_view data, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

    // Closes the pipe; the reader then sees the end of the stream. Raises IOFailure; a second
    // close does nothing.
    void close();

    bool isOpen() const noexcept { return handle_ >= 0; }
    std::intptr_t handle() const noexcept { return handle_; }

private:
    std::intptr_t handle_;
};

}  // namespace rq7150::platform
