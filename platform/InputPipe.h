#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rq7150::platform {

// Our reading end of a pipe, owned: closed when the object goes.
class InputPipe {
public:
    // Takes ownership of an OS handle (a descriptor on POSIX); a negative value owns nothing.
    explicit InputPipe(std::intptr_t handle) noexcept : handle_(handle) {}
    ~InputPipe();
    InputPipe(InputPipe&& other) noexcept;
    InputPipe& operator=(InputPipe&& other) noexcept;
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;

    // Blocks until some bytes arrive; 0 means the end of the stream. Raises IOFailure.
    std::size_t read(std::span<std::uint8_t> buffer);

    std::intptr_t handle() const noexcept { return handle_; }

private:
    std::intptr_t handle_;
};

}  // namespace rq7150::platform
