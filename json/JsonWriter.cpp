#include "json/JsonWriter.h"

#include <cmath>

#include "json/DoubleText.h"
#include "json/JsonList.h"

namespace rq7150 {

std::string JsonWriter::write(const JsonMap& map) {
    std::string out;
    appendMap(out, map);
    return out;
}

void JsonWriter::appendValue(std::string& out, const JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::Null: out += "null"; break;
        case JsonValue::Kind::Text: appendString(out, value.asText()); break;
        case JsonValue::Kind::Int32:
        case JsonValue::Kind::Int64:
        case JsonValue::Kind::BigInteger:
        case JsonValue::Kind::Bool: value.appendTextForm(out); break;
        case JsonValue::Kind::Double: {
            const double number = value.asDouble();
            // JSON has no number for them, so the non-finite values travel as their names.
            if (std::isfinite(number)) {
                out += DoubleText::format(number);
            } else {
                appendString(out, DoubleText::format(number));
            }
            break;
        }
        case JsonValue::Kind::List: {
            out += '[';
            bool first = true;
            for (const JsonValue& element : value.asList()) {
                if (!first) out += ',';
                first = false;
                appendValue(out, element);
            }
            out += ']';
            break;
        }
        case JsonValue::Kind::Map:
        case JsonValue::Kind::SafeMap: appendMap(out, *value.sharedMap()); break;
    }
}

void JsonWriter::appendMap(std::string& out, const JsonMap& map) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ',';
        first = false;
        appendString(out, key);
        out += ':';
        appendValue(out, value);
    }
    out += '}';
}

void JsonWriter::appendString(std::string& out, std::string_view text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    out += '"';
    for (const char character : text) {
        switch (character) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                const auto code = static_cast<unsigned char>(character);
                if (code < 0x20) {
                    out += "\\u00";
                    out += hexDigits[code >> 4];
                    out += hexDigits[code & 0x0F];
                } else {
                    out += character;  // the slash, U+007F and every byte of a non-ASCII character unchanged
                }
            }
        }
    }
    out += '"';
}

}  // namespace rq7150
