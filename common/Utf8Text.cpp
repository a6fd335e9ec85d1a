#include "common/Utf8Text.h"

#include <string_view>

#include "common/Utf8Sequence.h"

namespace rq7150 {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string Utf8Text::fromBytes(const Bytes& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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

}  // namespace rq7150
