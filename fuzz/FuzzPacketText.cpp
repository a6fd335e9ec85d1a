// Packet text from outside (the update service's answer body) goes through the Base64 decoder and
// the packet reader; neither may crash, hang or over-allocate, and what they accept must survive
// a round trip.
#include "common/Failure.h"
#include "crypto/Base64.h"
#include "crypto/CryptoPacketConverter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    try {
        const rq7150::Bytes decoded = rq7150::Base64::decode(text);
        // Encoding is canonical, so decoding its output must give the same bytes again.
        if (rq7150::Base64::decode(rq7150::Base64::encode(decoded)) != decoded) __builtin_trap();
    } catch (const rq7150::Failure&) {
    }

    try {
        const rq7150::CryptoPacket packet = rq7150::CryptoPacketConverter::convert(text);
        const std::string written = rq7150::CryptoPacketConverter::convert(packet);
        if (!(rq7150::CryptoPacketConverter::convert(written) == packet)) __builtin_trap();
    } catch (const rq7150::Failure&) {
    }
    return 0;
}
