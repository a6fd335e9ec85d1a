/*
 * Converts UTF-8 into a named character set through iconv, piece by piece. The loop in fromUtf8
 * collects the output in 4096-byte chunks and, where iconv stops at input it cannot convert,
 * writes "?" and steps over that character. A final call ends the converter's shift state.
 */
#include "CharsetEncoder.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <type_traits>

namespace rq7150::service {

namespace {

// Lets unique_ptr own the descriptor, so that iconv_close runs on every way out of fromUtf8.
struct IconvCloser {
    void operator()(std::remove_pointer_t<iconv_t>* descriptor) const noexcept { iconv_close(descriptor); }
};

// Length announced by the lead byte. A stray continuation byte counts as 1, so skipping always
// moves forward.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::optional<std::string> CharsetEncoder::fromUtf8(std::string_view text, std::string_view charset) {
    // "/" would reach the converter as its own option syntax.
    if (charset.empty() || charset.find('/') != std::string_view::npos) return std::nullopt;
    const std::string charsetName(charset);
    const iconv_t opened = iconv_open(charsetName.c_str(), "UTF-8");
    // iconv_open reports failure as -1 and not as null, so this must be tested before unique_ptr
    // takes ownership.
    if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser> converter(opened);

    std::string input(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::string output;
    std::string chunk(4096, '\0');
    while (inLeft > 0) {
        char* out = chunk.data();
        std::size_t outLeft = chunk.size();
        const std::size_t result = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        output.append(chunk.data(), chunk.size() - outLeft);
        // E2BIG just means that the chunk is full; in and inLeft have already advanced, and the
        // next round continues with an empty chunk.
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        output += '?';
        // A euro sign that the set lacks takes one "?" and skips its three bytes. The minimum
        // stops a sequence cut off at the end from running past the input.
        const std::size_t skipped = std::min(inLeft, utf8SequenceLength(static_cast<unsigned char>(*in)));
        in += skipped;
        inLeft -= skipped;
    }
    char* out = chunk.data();
    std::size_t outLeft = chunk.size();
    // Null input makes iconv write the bytes that bring a stateful set, such as ISO-2022-JP, back
    // to its initial state.
    iconv(converter.get(), nullptr, nullptr, &out, &outLeft);
    output.append(chunk.data(), chunk.size() - outLeft);
    return output;
}

}  // namespace rq7150::service
