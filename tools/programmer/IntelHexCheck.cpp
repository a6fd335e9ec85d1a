/*
 * Walks a text line by line and returns the first fault found, prefixed with its line number.
 * findError splits the lines and keeps the order rule that nothing but blank lines may follow the
 * end-of-file record; checkRecord judges a single record by its syntax, length, checksum and type.
 * The two share the sawEnd flag, which checkRecord sets and findError tests before the next record
 * and once more at the end.
 */
#include "IntelHexCheck.h"

#include <cstdint>
#include <vector>

namespace rq7150::standin {
namespace {

constexpr int recordData = 0x00;
constexpr int recordEndOfFile = 0x01;
constexpr int recordLastType = 0x05;
// Byte count, two address bytes, record type and checksum.
constexpr std::size_t recordOverhead = 5;

int hexDigit(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    return -1;
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// The record's problem, if any; sets sawEnd for an end-of-file record.
std::optional<std::string> checkRecord(std::string_view line, bool& sawEnd) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // Trailing blanks and a CR are already cut off, but leading blanks are not, so an indented
    // record fails here.
    if (line.empty() || line.front() != ':') return "record does not start with ':'";
    line.remove_prefix(1);
    if (line.size() % 2 != 0) return "odd number of hex digits";
    std::vector<std::uint8_t> bytes;
    for (std::size_t index = 0; index < line.size(); index += 2) {
        const int high = hexDigit(line[index]);
        const int low = hexDigit(line[index + 1]);
        if (high < 0 || low < 0) return "not a hex digit";
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    // Guards the lines below: without five bytes the subtraction would wrap around and bytes[3]
    // might not exist.
    if (bytes.size() < recordOverhead) return "record too short";
    // The first byte counts the data bytes alone. ":00000001FF" decodes to five bytes, and 5 - 5 =
    // 0 matches its leading 00.
    if (bytes[0] != bytes.size() - recordOverhead) return "byte count does not match the record length";
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) sum += byte;
    // The sum includes the checksum byte, which brings a correct record to a multiple of 256: for
    // ":00000001FF" it is 0x01 + 0xFF = 256.
    if (sum % 256 != 0) return "checksum mismatch";
    const int type = bytes[3];
    if (type > recordLastType) return "unknown record type";
    if (type == recordEndOfFile) {
        if (bytes[0] != 0) return "end-of-file record with data";
        sawEnd = true;
    } else if (type != recordData) {
        // Segment and linear addresses take two bytes, start addresses four.
        const std::size_t expected = (type == 0x02 || type == 0x04) ? 2 : 4;
        if (bytes[0] != expected) return "address record of the wrong length";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> IntelHexCheck::findError(std::string_view text) {
    bool sawEnd = false;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // On a last line without a newline end is npos, and substr then takes the rest of the
        // text.
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        // Blank lines are skipped after being counted, so reported numbers match the text as an
        // editor shows it.
        if (isBlank(line)) continue;
        // Tested before the record is parsed, so a second end-of-file record is reported here too,
        // whatever its content.
        if (sawEnd) return "line " + std::to_string(lineNumber) + ": record after the end-of-file record";
        if (auto problem = checkRecord(line, sawEnd)) return "line " + std::to_string(lineNumber) + ": " + *problem;
    }
    // Empty or entirely blank text also ends up here.
    if (!sawEnd) return std::string("no end-of-file record");
    return std::nullopt;
}

}  // namespace rq7150::standin
