#include "update7150/Utf8Text.h"

#include <string_view>

#include "common/Utf8Sequence.h"

namespace rq7150 {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string Utf8Text::fromBytes(const Bytes& bytes) {
    return fromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string Utf8Text::fromBytes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t length = Utf8Sequence::lengthAt(text, position);
        if (length == 0) {
            decoded += replacementCharacter;
            ++position;
        } else {
            decoded.append(text.substr(position, length));
            position += length;
        }
    }
    return decoded;
}

std::size_t Utf8Text::characterCount(std::string_view text) noexcept {
    // Every character begins with exactly one byte that is not a continuation byte (10xxxxxx).
    std::size_t count = 0;
    for (const char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace rq7150
