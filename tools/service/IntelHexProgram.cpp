#include "IntelHexProgram.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rq7150::service {

namespace {

constexpr std::size_t bytesPerRecord = 16;
constexpr std::uint8_t dataRecord = 0x00;
constexpr std::uint8_t extendedLinearAddressRecord = 0x04;
constexpr std::size_t segmentSize = 0x10000;

void appendHexByte(std::string& text, std::uint8_t byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
}

// The address is the lower 16 bits alone; the upper half comes from the last address record before
// it. The data must stay within 255 bytes to fit the length byte.
void appendRecord(std::string& text, std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> record = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                        static_cast<std::uint8_t>(address & 0xFF), type};
    record.insert(record.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const std::uint8_t byte : record) sum += byte;
    // Two's complement of the sum, so that all bytes together give 0 modulo 256. The outer mask
    // turns 0x100 into 0 when the sum's low byte is already 0.
    record.push_back(static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF));
    text += ':';
    for (const std::uint8_t byte : record) appendHexByte(text, byte);
    text += "\r\n";
}

}  // namespace

std::string IntelHexProgram::generate(int programNumber, std::size_t byteCount) {
    std::string text;
    for (std::size_t offset = 0; offset < byteCount; offset += bytesPerRecord) {
        // Beyond the first 64 KiB each segment starts with the upper half of its address.
        if (offset > 0 && offset % segmentSize == 0) {
            const auto upper = static_cast<std::uint16_t>(offset / segmentSize);
            appendRecord(text, 0, extendedLinearAddressRecord,
                         {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper & 0xFF)});
        }
        std::vector<std::uint8_t> data;
        for (std::size_t index = offset; index < std::min(byteCount, offset + bytesPerRecord); ++index) {
            data.push_back(
                static_cast<std::uint8_t>((static_cast<std::size_t>(programNumber) * 31 + index * 7) & 0xFF));
        }
        appendRecord(text, static_cast<std::uint16_t>(offset % segmentSize), dataRecord, data);
    }
    text += ":00000001FF\r\n";
    return text;
}

}  // namespace rq7150::service
