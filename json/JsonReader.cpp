#include "json/JsonReader.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <boost/json/basic_parser_impl.hpp>

#include "common/JsonMappingFailure.h"
#include "common/JsonParseFailure.h"
#include "common/TextEdits.h"
#include "json/ExponentClamp.h"
#include "json/JsonErrorText.h"
#include "json/JsonNumber.h"

namespace rq7150 {
namespace {

namespace json = boost::json;

bool isJsonWhiteSpace(char character) {
    return character == ' ' || character == '\t' || character == '\r' || character == '\n';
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
        std::shared_ptr<JsonMap> map;    // set for an object
        std::shared_ptr<JsonList> list;  // set for an array
        std::string key;                 // the member name that the next value belongs to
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
    if (length == 0 || end >= text.size() || !JsonErrorText::continuesWord(text[end])) return;
    const std::string_view token = text.substr(start, length);
    if (isAsciiDigit(text[end]) && (token == "0" || token == "-0")) {
        throw JsonParseFailure("Malformed JSON: leading zero in a number at " + JsonErrorText::position(text, end));
    }
    throw JsonParseFailure("Malformed JSON: unrecognized word '" + std::string(token) +
                           JsonErrorText::wordAt(text, end) + "' at " + JsonErrorText::position(text, start));
}

}  // namespace

std::optional<SafeMap> JsonReader::read(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isJsonWhiteSpace(text[start])) ++start;
    if (start == text.size()) {
        throw JsonMappingFailure(
            std::string(text.empty() ? "The JSON text is empty" : "The JSON text is white space only") +
            ", expected an object at " + JsonErrorText::position(text, start));
    }

    ParseOutcome outcome = parseDocument(text);
    if (outcome.error == json::error::exponent_overflow) {
        if (const std::optional<std::string> clamped = ExponentClamp::clamp(text)) outcome = parseDocument(*clamped);
    }
    const DocumentHandler& handler = outcome.handler;
    const json::error_code& error = outcome.error;
    const std::size_t stop = outcome.stop;

    if (handler.topLevelMismatch()) {
        requireTokenEnd(text, start, handler.topLevelTokenLength());
        throw JsonMappingFailure("Expected a JSON object at the top level, found " + *handler.topLevelMismatch() +
                                 " at " + JsonErrorText::position(text, start));
    }
    if (error) {
        throw JsonParseFailure("Malformed JSON: " + JsonErrorText::problem(error, text, stop) + " at " +
                               JsonErrorText::position(text, stop));
    }
    if (handler.isNullDocument()) {
        requireTokenEnd(text, start, 4);
        return std::nullopt;
    }
    return SafeMap(handler.document());
}

}  // namespace rq7150
