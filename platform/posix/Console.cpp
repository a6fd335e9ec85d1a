#include "platform/Console.h"

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace rq7150::platform {

void Console::prepare() {
    // A consumer that closes its end of our pipe must cost us the line, not the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void Console::writeBytes(ConsoleStream stream, std::string_view bytes) noexcept {
    const int descriptor = stream == ConsoleStream::Out ? STDOUT_FILENO : STDERR_FILENO;
    while (!bytes.empty()) {
        const ssize_t result = ::write(descriptor, bytes.data(), bytes.size());
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(result));
    }
}

}  // namespace rq7150::platform
