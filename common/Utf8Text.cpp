#include "common/Utf8Text.h"

#include <string_view>

#include "common/Utf8Sequence.h"

namespace rq7150 {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// The position of the first malformed sequence, or the text's length when there is none.
std::size_t firstMalformed(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t length = Utf8Sequence::lengthAt(text, position);
        if (length == 0) return position;
        position += length;
    }
    return position;
}

// The text with its well-formed start kept and every malformed sequence after it replaced.
std::string repaired(std::string_view text, std::size_t wellFormedStart) {
    std::string decoded;
    decoded.reserve(text.size() + 2 * replacementCharacter.size());
    decoded.append(text.substr(0, wellFormedStart));
    std::size_t position = wellFormedStart;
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

}  // namespace

std::string Utf8Text::fromBytes(const Bytes& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return repaired(text, firstMalformed(text));
}

std::string Utf8Text::fromString(std::string bytes) {
    const std::size_t malformed = firstMalformed(bytes);
    if (malformed == bytes.size()) return bytes;
    return repaired(bytes, malformed);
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
