#include "json/JsonErrorText.h"

#include <cctype>

#include "common/TextEdits.h"
#include "common/Utf8Sequence.h"
#include "json/JsonReader.h"

namespace rq7150 {
namespace {

namespace json = boost::json;

std::string hexCode(unsigned value, int width) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string digits(static_cast<std::size_t>(width), '0');
    for (int index = width - 1; index >= 0; --index, value >>= 4)
        digits[static_cast<std::size_t>(index)] = hexDigits[value & 0x0F];
    return digits;
}

// The character at the offset, named for a failure message.
std::string describeCharacter(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return "end of text";
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x20 || lead == 0x7F) return "control character U+" + hexCode(lead, 4);
    if (lead == '\'') return "character \"'\"";
    if (lead < 0x80) return std::string("character '") + text[offset] + "'";
    const std::size_t length = Utf8Sequence::lengthAt(text, offset);
    if (length == 0) return "byte 0x" + hexCode(lead, 2) + " that does not begin a valid UTF-8 character";
    const std::string_view sequence = text.substr(offset, length);
    const auto codePoint = static_cast<unsigned>(Utf8Sequence::decode(sequence));
    const int hexWidth = codePoint > 0xFFFFF ? 6 : codePoint > 0xFFFF ? 5 : 4;
    return "character '" + std::string(sequence) + "' (U+" + hexCode(codePoint, hexWidth) + ")";
}

struct StringState {
    bool inString = false;
    bool afterBackslash = false;
};

// Whether the offset lies inside a string, found by the same rules the parser follows; only the
// text before the first error matters, and up to there the text is valid JSON.
StringState stringStateAt(std::string_view text, std::size_t offset) {
    StringState state;
    for (std::size_t index = 0; index < offset && index < text.size(); ++index) {
        const char character = text[index];
        if (!state.inString) {
            state.inString = character == '"';
        } else if (state.afterBackslash) {
            state.afterBackslash = false;
        } else if (character == '\\') {
            state.afterBackslash = true;
        } else if (character == '"') {
            state.inString = false;
        }
    }
    return state;
}

// The parser stops right after a high surrogate escape that no low surrogate escape follows.
bool followsHighSurrogateEscape(std::string_view text, std::size_t offset) {
    if (offset < 6) return false;
    const std::string_view escape = text.substr(offset - 6, 4);
    return escape[0] == '\\' && escape[1] == 'u' && (escape[2] == 'd' || escape[2] == 'D') &&
           std::string_view("89abAB").find(escape[3]) != std::string_view::npos;
}

}  // namespace

std::string JsonErrorText::position(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t index = 0; index < offset && index < text.size(); ++index) {
        const char character = text[index];
        const bool lineBreak =
            character == '\n' || (character == '\r' && (index + 1 >= text.size() || text[index + 1] != '\n'));
        if (lineBreak) {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(character) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string JsonErrorText::problem(const json::error_code& error, std::string_view text, std::size_t offset) {
    const StringState state = stringStateAt(text, offset);
    if (error == json::error::incomplete || offset >= text.size()) {
        return state.inString ? "unexpected end of text inside a string" : "unexpected end of text";
    }
    if (error == json::error::syntax) {
        if (state.afterBackslash)
            return "invalid escape, a backslash before " + describeCharacter(text, offset) + " in a string";
        if (state.inString && followsHighSurrogateEscape(text, offset)) return "unpaired surrogate in a \\u escape";
        if (state.inString) return "unexpected " + describeCharacter(text, offset) + " in a string";
        if (isAsciiDigit(text[offset]) && offset > 0 && text[offset - 1] == '0') return "leading zero in a number";
        if (std::isalpha(static_cast<unsigned char>(text[offset])) != 0)
            return "unrecognized word '" + wordAt(text, offset) + "'";
        return "unexpected " + describeCharacter(text, offset);
    }
    if (error == json::error::too_deep) {
        return "objects and arrays nested deeper than " + std::to_string(JsonReader::maxDepth) + " levels";
    }
    if (error == json::error::expected_hex_digit) return "invalid hexadecimal digit in a \\u escape";
    if (error == json::error::illegal_leading_surrogate || error == json::error::illegal_trailing_surrogate ||
        error == json::error::expected_utf16_escape) {
        return "unpaired surrogate in a \\u escape";
    }
    if (error == json::error::exponent_overflow) return "number exponent out of range";
    return error.message();
}

std::string JsonErrorText::wordAt(std::string_view text, std::size_t offset) {
    std::size_t end = offset;
    while (end < text.size() && continuesWord(text[end]) &&
           (end - offset < 32 || (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)) {
        ++end;
    }
    return std::string(text.substr(offset, end - offset));
}

bool JsonErrorText::continuesWord(char character) {
    const auto code = static_cast<unsigned char>(character);
    return isAsciiDigit(character) || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
           character == '_' || character == '$' || code >= 0x80;
}

}  // namespace rq7150
