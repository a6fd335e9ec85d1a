#include "platform/Console.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace rq7150::platform {

void Console::prepare() {
    // Text mode would turn our LF of CR LF into a second CR; the lines already carry CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void Console::writeBytes(ConsoleStream stream, std::string_view bytes) noexcept {
    const int descriptor = stream == ConsoleStream::Out ? 1 : 2;
    while (!bytes.empty()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size(), INT_MAX);
        const int result = _write(descriptor, bytes.data(), static_cast<unsigned int>(chunk));
        if (result <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(result));
    }
}

}  // namespace rq7150::platform
