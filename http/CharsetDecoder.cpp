#include "http/CharsetDecoder.h"

#include <algorithm>
#include <utility>

#include "common/TextEdits.h"
#include "common/Utf8Text.h"
#include "platform/CharsetConverter.h"

namespace rq7150 {
namespace {

// Names as IANA registers them. Anything else, "/" in particular, would reach the system's
// converter as its own option syntax rather than as a character set.
bool isPlainCharsetName(std::string_view charset) {
    if (charset.empty() || charset.size() > 64) return false;
    return std::all_of(charset.begin(), charset.end(), [](char c) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        return alnum || std::string_view("!#$%&'+-^_`{}~.:").find(c) != std::string_view::npos;
    });
}

bool namesUtf8(std::string_view charset) {
    const std::string lowered = asciiLowerCase(charset);
    return lowered == "utf-8" || lowered == "utf8";
}

}  // namespace

std::optional<std::string> CharsetDecoder::toUtf8(std::string encoded, std::string_view charset) {
    if (!isPlainCharsetName(charset)) return std::nullopt;
    // Our own UTF-8 decoder: system converters let 5-byte forms and values beyond U+10FFFF through.
    if (namesUtf8(charset)) return Utf8Text::fromString(std::move(encoded));
    return platform::CharsetConverter::toUtf8(encoded, charset);
}

}  // namespace rq7150
