#include "platform/Console.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>

#include <unistd.h>

#include "platform/CodePage437.h"

namespace rq7150::platform {
namespace {

std::mutex& lockOf(ConsoleStream stream) {
    static std::mutex outLock;
    static std::mutex errLock;
    return stream == ConsoleStream::Out ? outLock : errLock;
}

}  // namespace

void Console::prepare() {
    // A consumer that closes its end of our pipe must cost us the line, not the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void Console::writeLine(ConsoleStream stream, std::string_view utf8Line) noexcept {
    try {
        std::string line = CodePage437::fromUtf8(utf8Line);
        line += "\r\n";
        const int descriptor = stream == ConsoleStream::Out ? STDOUT_FILENO : STDERR_FILENO;
        std::lock_guard<std::mutex> guard(lockOf(stream));
        std::size_t written = 0;
        while (written < line.size()) {
            const ssize_t result = ::write(descriptor, line.data() + written, line.size() - written);
            if (result < 0 && errno == EINTR) continue;
            if (result <= 0) return;
            written += static_cast<std::size_t>(result);
        }
    } catch (...) {
        // Out of memory while encoding: the line is lost like any other failed write.
    }
}

}  // namespace rq7150::platform
