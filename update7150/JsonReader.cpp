#include "update7150/JsonReader.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <cctype>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/JsonMappingFailure.h"
#include "common/JsonParseFailure.h"
#include "update7150/JsonNumber.h"

namespace rq7150 {
namespace {

namespace json = boost::json;

bool isJsonWhiteSpace(char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
}

bool isDigit(char character) { return character >= '0' && character <= '9'; }

// A character that would continue a bare word such as "null" into another, unknown word.
bool continuesWord(char character) {
    const auto code = static_cast<unsigned char>(character);
    return isDigit(character) || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || character == '_' ||
           character == '$' || code >= 0x80;
}

std::string hexCode(unsigned value, int width) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string digits(static_cast<std::size_t>(width), '0');
    for (int index = width - 1; index >= 0; --index, value >>= 4) digits[static_cast<std::size_t>(index)] = hexDigits[value & 0x0F];
    return digits;
}

// "line L, column C", both counted from 1; a column counts characters, not bytes.
std::string positionText(std::string_view text, std::size_t offset) {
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

// The character at the offset, named for a failure message.
std::string describeCharacter(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return "end of text";
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x20 || lead == 0x7F) return "control character U+" + hexCode(lead, 4);
    if (lead == '\'') return "character \"'\"";
    if (lead < 0x80) return std::string("character '") + text[offset] + "'";
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    bool wellFormed = length > 1 && lead < 0xF5 && offset + length <= text.size();
    unsigned codePoint = lead & (0x7F >> length);
    for (std::size_t index = 1; wellFormed && index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[offset + index]);
        wellFormed = (next & 0xC0) == 0x80;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    wellFormed = wellFormed && codePoint >= smallest[length] && codePoint <= 0x10FFFF &&
                 (codePoint < 0xD800 || codePoint > 0xDFFF);
    if (!wellFormed) return "byte 0x" + hexCode(lead, 2) + " that does not begin a valid UTF-8 character";
    const int hexWidth = codePoint > 0xFFFFF ? 6 : codePoint > 0xFFFF ? 5 : 4;
    return "character '" + std::string(text.substr(offset, length)) + "' (U+" + hexCode(codePoint, hexWidth) + ")";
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

// The bare word starting at the offset, cut after some 32 bytes at a character boundary.
std::string wordAt(std::string_view text, std::size_t offset) {
    std::size_t end = offset;
    while (end < text.size() && continuesWord(text[end]) &&
           (end - offset < 32 || (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)) {
        ++end;
    }
    return std::string(text.substr(offset, end - offset));
}

std::string describeProblem(const json::error_code& error, std::string_view text, std::size_t offset) {
    const StringState state = stringStateAt(text, offset);
    if (error == json::error::incomplete || offset >= text.size()) {
        return state.inString ? "unexpected end of text inside a string" : "unexpected end of text";
    }
    if (error == json::error::syntax) {
        if (state.afterBackslash) return "invalid escape, a backslash before " + describeCharacter(text, offset) + " in a string";
        if (state.inString && followsHighSurrogateEscape(text, offset)) return "unpaired surrogate in a \\u escape";
        if (state.inString) return "unexpected " + describeCharacter(text, offset) + " in a string";
        if (isDigit(text[offset]) && offset > 0 && text[offset - 1] == '0') return "leading zero in a number";
        if (std::isalpha(static_cast<unsigned char>(text[offset])) != 0) return "unrecognized word '" + wordAt(text, offset) + "'";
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

// The parser refuses exponents beyond the int range; every such exponent reads as infinite or zero,
// and so does one of 999999999, so their digits are rewritten in place, keeping each text position.
// That holds while the mantissa's digits cannot move the decimal order by as much, i.e. for any
// text shorter than some hundred million characters. Only a text that the parser refused for such
// an exponent is rewritten, so other texts cost no scan.
std::optional<std::string> clampHugeExponents(std::string_view text) {
    constexpr std::size_t clampDigits = 9;
    std::optional<std::string> clamped;
    std::size_t index = 0;
    while (index < text.size()) {
        const char character = text[index];
        if (character == '"') {
            for (++index; index < text.size() && text[index] != '"'; ++index) {
                if (text[index] == '\\') ++index;
            }
            ++index;
            continue;
        }
        if (character != 'e' && character != 'E') {
            ++index;
            continue;
        }
        // Outside strings, an "e" is part of a literal (true, false) or of a number's exponent;
        // only the exponent is followed by a sign or a digit.
        std::size_t digitsBegin = index + 1;
        if (digitsBegin < text.size() && (text[digitsBegin] == '+' || text[digitsBegin] == '-')) ++digitsBegin;
        std::size_t significant = digitsBegin;
        while (significant < text.size() && text[significant] == '0') ++significant;
        std::size_t digitsEnd = significant;
        while (digitsEnd < text.size() && isDigit(text[digitsEnd])) ++digitsEnd;
        if (digitsEnd - significant > clampDigits) {
            if (!clamped) clamped.emplace(text);
            std::fill(clamped->begin() + static_cast<std::ptrdiff_t>(digitsBegin),
                      clamped->begin() + static_cast<std::ptrdiff_t>(digitsEnd - clampDigits), '0');
            std::fill(clamped->begin() + static_cast<std::ptrdiff_t>(digitsEnd - clampDigits),
                      clamped->begin() + static_cast<std::ptrdiff_t>(digitsEnd), '9');
        }
        index = std::max(digitsEnd, index + 1);
    }
    return clamped;
}

// Builds the document as the parser reports it. Numbers are converted from their own text, so
// integers keep every digit and doubles are correctly rounded; the parser's values are ignored.
class DocumentHandler {
public:
    static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();

    // What the top-level value was, when it is neither an object nor null.
    const std::optional<std::string>& topLevelMismatch() const { return topLevelMismatch_; }
    // The length of a top-level truth value or number, whose end the caller checks.
    std::size_t topLevelTokenLength() const { return topLevelTokenLength_; }
    bool isNullDocument() const { return nullDocument_; }
    const std::shared_ptr<JsonMap>& document() const { return document_; }

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }

    bool on_object_begin(json::error_code&) {
        auto map = std::make_shared<JsonMap>();
        if (frames_.empty()) {
            document_ = map;
        } else {
            addValue(JsonValue(map));
        }
        frames_.push_back(Frame{std::move(map), nullptr, {}});
        return true;
    }

    bool on_object_end(std::size_t, json::error_code&) {
        frames_.pop_back();
        return true;
    }

    bool on_array_begin(json::error_code& error) {
        if (frames_.empty()) return mismatch("an array", error);
        auto list = std::make_shared<JsonList>();
        addValue(JsonValue(list));
        frames_.push_back(Frame{nullptr, std::move(list), {}});
        return true;
    }

    bool on_array_end(std::size_t, json::error_code&) {
        frames_.pop_back();
        return true;
    }

    bool on_key_part(json::string_view part, std::size_t, json::error_code&) {
        frames_.back().key.append(part.data(), part.size());
        return true;
    }

    bool on_key(json::string_view part, std::size_t, json::error_code&) {
        frames_.back().key.append(part.data(), part.size());
        return true;
    }

    // A top-level string is a mismatch only once it is complete: an unterminated one is malformed.
    bool on_string_part(json::string_view part, std::size_t, json::error_code&) {
        if (!frames_.empty()) text_.append(part.data(), part.size());
        return true;
    }

    bool on_string(json::string_view part, std::size_t, json::error_code& error) {
        if (frames_.empty()) return mismatch("a string", error);
        text_.append(part.data(), part.size());
        addValue(JsonValue(std::exchange(text_, std::string())));
        return true;
    }

    // A top-level number is a mismatch only once it is complete: a lone "-" is malformed.
    bool on_number_part(json::string_view part, json::error_code&) {
        number_.append(part.data(), part.size());
        return true;
    }

    bool on_int64(std::int64_t, json::string_view part, json::error_code& error) { return onNumber(part, error); }
    bool on_uint64(std::uint64_t, json::string_view part, json::error_code& error) { return onNumber(part, error); }
    bool on_double(double, json::string_view part, json::error_code& error) { return onNumber(part, error); }

    bool on_bool(bool value, json::error_code& error) {
        if (frames_.empty()) {
            topLevelTokenLength_ = value ? 4 : 5;
            return mismatch(value ? "true" : "false", error);
        }
        addValue(JsonValue(value));
        return true;
    }

    bool on_null(json::error_code&) {
        if (frames_.empty()) {
            nullDocument_ = true;
        } else {
            addValue(JsonValue());
        }
        return true;
    }

    // Comments are refused by the parse options before they reach here.
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

private:
    struct Frame {
        std::shared_ptr<JsonMap> map;  // set for an object
        std::shared_ptr<JsonList> list;  // set for an array
        std::string key;  // the member name that the next value belongs to
    };

    bool onNumber(json::string_view part, json::error_code& error) {
        number_.append(part.data(), part.size());
        if (frames_.empty()) {
            topLevelTokenLength_ = number_.size();
            return mismatch("a number", error);
        }
        addValue(JsonNumber::fromText(number_));
        number_.clear();
        return true;
    }

    void addValue(JsonValue value) {
        Frame& frame = frames_.back();
        if (frame.map) {
            // A repeated member name replaces the earlier value in the earlier place.
            frame.map->put(std::exchange(frame.key, std::string()), std::move(value));
        } else {
            frame.list->push_back(std::move(value));
        }
    }

    bool mismatch(const char* found, json::error_code& error) {
        topLevelMismatch_ = found;
        error = json::error::syntax;  // stops the parser; topLevelMismatch_ tells the real reason
        return false;
    }

    std::vector<Frame> frames_;
    std::shared_ptr<JsonMap> document_;
    std::string text_;
    std::string number_;
    std::optional<std::string> topLevelMismatch_;
    std::size_t topLevelTokenLength_ = 0;
    bool nullDocument_ = false;
};

struct ParseOutcome {
    DocumentHandler handler;
    json::error_code error;
    std::size_t stop = 0;  // where the parser stopped: after the top-level value, or at the error
};

ParseOutcome parseDocument(std::string_view text) {
    json::parse_options options;
    options.max_depth = JsonReader::maxDepth;
    options.allow_comments = false;
    options.allow_trailing_commas = false;
    options.allow_invalid_utf8 = false;
    json::basic_parser<DocumentHandler> parser(options);
    ParseOutcome outcome;
    // more = false: the text is complete. The parser stops after the top-level value, so whatever
    // follows it is never read.
    outcome.stop = parser.write_some(false, text.data(), text.size(), outcome.error);
    outcome.handler = std::move(parser.handler());
    return outcome;
}

// A top-level word such as "null", "true" or a number must stand alone: "nullx" and "truex" are
// unknown words, and "01" has a leading zero, not a number and trailing text.
void requireTokenEnd(std::string_view text, std::size_t start, std::size_t length) {
    const std::size_t end = start + length;
    if (length == 0 || end >= text.size() || !continuesWord(text[end])) return;
    const std::string_view token = text.substr(start, length);
    if (isDigit(text[end]) && (token == "0" || token == "-0")) {
        throw JsonParseFailure("Malformed JSON: leading zero in a number at " + positionText(text, end));
    }
    throw JsonParseFailure("Malformed JSON: unrecognized word '" + std::string(token) + wordAt(text, end) + "' at " +
                           positionText(text, start));
}

}  // namespace

std::optional<SafeMap> JsonReader::read(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isJsonWhiteSpace(text[start])) ++start;
    if (start == text.size()) {
        throw JsonMappingFailure(std::string(text.empty() ? "The JSON text is empty" : "The JSON text is white space only") +
                                 ", expected an object at " + positionText(text, start));
    }

    ParseOutcome outcome = parseDocument(text);
    if (outcome.error == json::error::exponent_overflow) {
        if (const std::optional<std::string> clamped = clampHugeExponents(text)) outcome = parseDocument(*clamped);
    }
    const DocumentHandler& handler = outcome.handler;
    const json::error_code& error = outcome.error;
    const std::size_t stop = outcome.stop;

    if (handler.topLevelMismatch()) {
        requireTokenEnd(text, start, handler.topLevelTokenLength());
        throw JsonMappingFailure("Expected a JSON object at the top level, found " + *handler.topLevelMismatch() +
                                 " at " + positionText(text, start));
    }
    if (error) {
        throw JsonParseFailure("Malformed JSON: " + describeProblem(error, text, stop) + " at " +
                               positionText(text, stop));
    }
    if (handler.isNullDocument()) {
        requireTokenEnd(text, start, 4);
        return std::nullopt;
    }
    return SafeMap(handler.document());
}

}  // namespace rq7150
