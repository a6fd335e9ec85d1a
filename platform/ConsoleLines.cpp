/*
 * Splits a text at CR LF for writeLine: "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives
 * just "a".
 */
#include "platform/Console.h"

namespace rq7150::platform {

void Console::writeLines(ConsoleStream stream, std::string_view utf8Text) noexcept {
    while (!utf8Text.empty()) {
        const auto end = utf8Text.find("\r\n");
        writeLine(stream, utf8Text.substr(0, end));
        if (end == std::string_view::npos) break;
        utf8Text.remove_prefix(end + 2);
    }
}

}  // namespace rq7150::platform
