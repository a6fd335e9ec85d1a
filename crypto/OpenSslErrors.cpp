/*
 * Empties the calling thread's OpenSSL error queue, either into readable text or by discarding it.
 */
#include "crypto/OpenSslErrors.h"

#include <openssl/err.h>

#include <array>

namespace rq7150 {

std::string OpenSslErrors::drain(std::string_view fallback) {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        std::array<char, 256> line{};
        // ERR_error_string_n cuts a longer text to fit and still ends it with NUL.
        ERR_error_string_n(code, line.data(), line.size());
        if (!text.empty()) text += "; ";
        text += line.data();
    }
    ERR_clear_error();
    return text.empty() ? std::string(fallback) : text;
}

void OpenSslErrors::clear() noexcept { ERR_clear_error(); }

}  // namespace rq7150
