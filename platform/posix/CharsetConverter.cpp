#include "platform/CharsetConverter.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <type_traits>

namespace rq7150::platform {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

struct IconvCloser {
    void operator()(std::remove_pointer_t<iconv_t>* descriptor) const noexcept { iconv_close(descriptor); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

}  // namespace

std::optional<std::string> CharsetConverter::toUtf8(std::string_view encoded, std::string_view charset) {
    const std::string charsetName(charset);
    const iconv_t opened = iconv_open("UTF-8", charsetName.c_str());
    if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const IconvHandle converter(opened);

    // iconv's input parameter is not const for historical reasons only: it never writes
    // through it, so the text is read in place rather than copied whole first.
    char* in = const_cast<char*>(encoded.data());
    std::size_t inLeft = encoded.size();
    std::string output;
    std::string chunk(4096, '\0');
    // The final round with no input flushes a stateful encoding's pending shift sequence.
    bool flushed = false;
    while (!flushed) {
        char* out = chunk.data();
        std::size_t outLeft = chunk.size();
        const bool flushing = inLeft == 0;
        const std::size_t result = flushing ? iconv(converter.get(), nullptr, nullptr, &out, &outLeft)
                                            : iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        output.append(chunk.data(), chunk.size() - outLeft);
        if (result != static_cast<std::size_t>(-1)) {
            flushed = flushing;
            continue;
        }
        if (errno == E2BIG) continue;
        output += replacementCharacter;
        if (errno == EILSEQ && inLeft > 0) {
            ++in;
            --inLeft;
            iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
        } else {
            // A sequence cut off at the end of the text (EINVAL), or a converter that cannot go on.
            inLeft = 0;
            flushed = flushing;
        }
    }
    return output;
}

}  // namespace rq7150::platform
