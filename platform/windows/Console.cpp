#include "platform/Console.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <io.h>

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
    // Text mode would turn our LF of CR LF into a second CR; the lines already carry CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void Console::writeLine(ConsoleStream stream, std::string_view utf8Line) noexcept {
    try {
        std::string line = CodePage437::fromUtf8(utf8Line);
        line += "\r\n";
        const int descriptor = stream == ConsoleStream::Out ? 1 : 2;
        std::lock_guard<std::mutex> guard(lockOf(stream));
        std::size_t written = 0;
        while (written < line.size()) {
            const std::size_t chunk = std::min<std::size_t>(line.size() - written, INT_MAX);
            const int result = _write(descriptor, line.data() + written, static_cast<unsigned int>(chunk));
            if (result <= 0) return;
            written += static_cast<std::size_t>(result);
        }
    } catch (...) {
        // Out of memory while encoding: the line is lost like any other failed write.
    }
}

}  // namespace rq7150::platform
