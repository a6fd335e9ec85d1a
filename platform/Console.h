#pragma once

#include <string_view>

namespace rq7150::platform {

enum class ConsoleStream { Out, Err };

// The process's two standard streams, line by line. Each line is taken as UTF-8, written in
// code page 437 ("?" for anything outside it), ends in CR LF, goes out whole under that stream's
// lock and is flushed at once. A failed write is dropped; the next line is tried again.
class Console {
public:
    // Called once at process start: binary streams, and a closed pipe must not end the process.
    static void prepare();

    static void writeLine(ConsoleStream stream, std::string_view utf8Line) noexcept;

    // Writes a text whose lines end in CR LF (a failure description, say) line by line.
    static void writeLines(ConsoleStream stream, std::string_view utf8Text) noexcept;

private:
    // Writes all the bytes to the stream, or stops at the first failure. Called under the
    // stream's lock.
    static void writeBytes(ConsoleStream stream, std::string_view bytes) noexcept;
};

}  // namespace rq7150::platform
