/*
 * Encodes each line before taking its stream's lock, so threads wait for each other's writes but
 * not for encoding.
 */
#include "platform/Console.h"

#include <mutex>
#include <string>

#include "platform/CodePage437.h"

namespace rq7150::platform {
namespace {

std::mutex& lockOf(ConsoleStream stream) {
    static std::mutex outLock;
    static std::mutex errLock;
    return stream == ConsoleStream::Out ? outLock : errLock;
}

}  // namespace

void Console::writeLine(ConsoleStream stream, std::string_view utf8Line) noexcept {
    try {
        std::string line = CodePage437::fromUtf8(utf8Line);
        // Joined to the line before the write, so no other thread's line can come between text and
        // ending.
        line += "\r\n";
        std::lock_guard<std::mutex> guard(lockOf(stream));
        writeBytes(stream, line);
    } catch (...) {
        // Out of memory while encoding: the line is lost like any other failed write.
    }
}

void Console::writeLines(ConsoleStream stream, std::string_view utf8Text) noexcept {
    // The lock is taken per line, so other threads' lines may fall between these.
    while (!utf8Text.empty()) {
        const auto end = utf8Text.find("\r\n");
        writeLine(stream, utf8Text.substr(0, end));
        if (end == std::string_view::npos) break;
        utf8Text.remove_prefix(end + 2);
    }
}

}  // namespace rq7150::platform
