#pragma once

namespace rq7150::platform {

// Ends the process at once with the status: no destructors, no waiting for other threads.
[[noreturn]] void exitImmediately(int status) noexcept;

}  // namespace rq7150::platform
