#include "crypto/Base64.h"

#include "common/InvalidInputFailure.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace rq7150 {

namespace {

// Real symbols have values 0 to 63, so only this marker has bit 0x80 set; decode relies on that to
// test four symbols at once.
constexpr std::uint8_t invalidSymbol = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    table.fill(invalidSymbol);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t value = 0; value < alphabet.size(); ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = static_cast<std::uint8_t>(value);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> decodeTable = makeDecodeTable();

// EVP_EncodeBlock takes an int length; a multiple of 3 keeps every chunk but the last unpadded.
constexpr std::size_t encodeChunk = std::size_t{3} << 28;

// The text may be a key: what was decoded before the failure is wiped, not left in freed memory.
[[noreturn]] void failAtCharacter(std::string_view text, std::size_t index, Bytes& partialOutput) {
    OPENSSL_cleanse(partialOutput.data(), partialOutput.size());
    std::array<char, 96> message{};
    std::snprintf(message.data(), message.size(), "Illegal Base64 character 0x%02X at index %zu",
                  static_cast<unsigned>(static_cast<unsigned char>(text[index])), index);
    throw InvalidInputFailure(std::string(message.data()));
}

}  // namespace

std::size_t Base64::encodedLength(std::size_t size) noexcept { return (size + 2) / 3 * 4; }

// The target needs room for encodedLength(size) + 1 characters, because a NUL follows the text;
// empty input writes just that NUL.
void Base64::encodeInto(const std::uint8_t* data, std::size_t size, char* out) {
    auto* target = reinterpret_cast<unsigned char*>(out);
    if (size == 0) {
        *target = '\0';
        return;
    }
    // A full chunk becomes 2^30 characters, which still fits the int that EVP_EncodeBlock returns.
    for (std::size_t offset = 0; offset < size; offset += encodeChunk) {
        const std::size_t chunk = std::min(encodeChunk, size - offset);
        // Each call also writes a NUL after its output, which the next call overwrites.
        const int written = EVP_EncodeBlock(target, data + offset, static_cast<int>(chunk));
        target += written;
    }
}

std::string Base64::encode(const Bytes& bytes) {
    std::string text(encodedLength(bytes.size()), '\0');
    // std::string keeps room for its terminating NUL, which is where the last NUL lands.
    encodeInto(bytes.data(), bytes.size(), text.data());
    return text;
}

Bytes Base64::decode(std::string_view text) {
    // Hand-written: the library's decoders skip blanks and line breaks and accept other lengths,
    // while this format is strict about every character.
    std::size_t dataLength = text.size();
    std::size_t padding = 0;
    while (dataLength > 0 && text[dataLength - 1] == '=') {
        --dataLength;
        ++padding;
    }
    const std::size_t tail = dataLength % 4;
    if (tail == 1) {
        throw InvalidInputFailure(text.size() == 1 ? "Base64 text of a single character"
                                                   : "Base64 text ending in a group of a single character");
    }
    if (padding > 0 && (tail == 0 || tail + padding != 4)) {
        throw InvalidInputFailure("Base64 padding does not complete the last group");
    }

    const std::size_t fullGroups = dataLength / 4;
    Bytes bytes(fullGroups * 3 + (tail == 0 ? 0 : tail - 1));
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* out = bytes.data();

    for (std::size_t group = 0; group < fullGroups; ++group, in += 4, out += 3) {
        const std::uint32_t a = decodeTable[in[0]];
        const std::uint32_t b = decodeTable[in[1]];
        const std::uint32_t c = decodeTable[in[2]];
        const std::uint32_t d = decodeTable[in[3]];
        if (((a | b | c | d) & 0x80U) != 0) {
            for (std::size_t index = group * 4;; ++index) {
                if (decodeTable[static_cast<unsigned char>(text[index])] == invalidSymbol)
                    failAtCharacter(text, index, bytes);
            }
        }
        const std::uint32_t value = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = static_cast<std::uint8_t>(value >> 16);
        out[1] = static_cast<std::uint8_t>(value >> 8);
        out[2] = static_cast<std::uint8_t>(value);
    }

    if (tail > 0) {
        std::uint32_t value = 0;
        for (std::size_t position = 0; position < tail; ++position) {
            const std::uint32_t symbol = decodeTable[in[position]];
            if (symbol == invalidSymbol) failAtCharacter(text, fullGroups * 4 + position, bytes);
            value |= symbol << (18 - 6 * position);
        }
        out[0] = static_cast<std::uint8_t>(value >> 16);
        if (tail == 3) out[1] = static_cast<std::uint8_t>(value >> 8);
    }
    return bytes;
}

}  // namespace rq7150
