#include "json/JsonValue.h"

#include <algorithm>

#include "common/InvalidInputFailure.h"
#include "common/TextEdits.h"
#include "common/TypeFailure.h"
#include "json/DoubleText.h"
#include "json/JsonList.h"
#include "json/JsonMap.h"
#include "json/SafeMap.h"

namespace rq7150 {
namespace {

const char* kindName(JsonValue::Kind kind) {
    switch (kind) {
        case JsonValue::Kind::Null: return "null";
        case JsonValue::Kind::Text: return "text";
        case JsonValue::Kind::Int32:
        case JsonValue::Kind::Int64:
        case JsonValue::Kind::BigInteger: return "an integer";
        case JsonValue::Kind::Double: return "a double";
        case JsonValue::Kind::Bool: return "a truth value";
        case JsonValue::Kind::List: return "a list";
        case JsonValue::Kind::Map:
        case JsonValue::Kind::SafeMap: return "a map";
    }
    return "a value";
}

[[noreturn]] void failKind(JsonValue::Kind found, const char* wanted) {
    throw TypeFailure(std::string("Expected ") + wanted + ", found " + kindName(found));
}

}  // namespace

JsonValue::JsonValue(const char* text) {
    if (text != nullptr) value_ = Text{std::make_shared<const std::string>(text)};
}

JsonValue::JsonValue(std::string text) : value_(Text{std::make_shared<const std::string>(std::move(text))}) {}

JsonValue::JsonValue(std::string_view text) : value_(Text{std::make_shared<const std::string>(text)}) {}

JsonValue::JsonValue(const std::optional<std::string>& text) {
    if (text) value_ = Text{std::make_shared<const std::string>(*text)};
}

JsonValue::JsonValue(std::shared_ptr<JsonList> list) {
    if (list) value_ = ListRef{std::move(list)};
}

JsonValue::JsonValue(std::shared_ptr<JsonMap> map) {
    if (map) value_ = MapRef{std::move(map)};
}

JsonValue::JsonValue(const SafeMap& map) : value_(SafeMapRef{map.wrappedMap()}) {}

JsonValue JsonValue::bigInteger(std::string digits) {
    const std::string_view unsignedPart = std::string_view(digits).substr(digits.starts_with('-') ? 1 : 0);
    const bool wellFormed = !unsignedPart.empty() && (unsignedPart == "0" || unsignedPart.front() != '0') &&
                            std::all_of(unsignedPart.begin(), unsignedPart.end(), isAsciiDigit);
    if (!wellFormed) throw InvalidInputFailure("Not the digits of an integer: \"" + digits + "\"");
    JsonValue value;
    value.value_ = BigDigits{std::move(digits)};
    return value;
}

bool JsonValue::isInteger() const noexcept {
    const Kind current = kind();
    return current == Kind::Int32 || current == Kind::Int64 || current == Kind::BigInteger;
}

const std::string& JsonValue::asText() const {
    if (const auto* text = std::get_if<Text>(&value_)) return *text->text;
    failKind(kind(), "text");
}

bool JsonValue::asBool() const {
    if (const auto* truth = std::get_if<bool>(&value_)) return *truth;
    failKind(kind(), "a truth value");
}

double JsonValue::asDouble() const {
    if (const auto* number = std::get_if<double>(&value_)) return *number;
    failKind(kind(), "a double");
}

std::int64_t JsonValue::asInt64() const {
    if (const auto* small = std::get_if<std::int32_t>(&value_)) return *small;
    if (const auto* large = std::get_if<std::int64_t>(&value_)) return *large;
    failKind(kind(), "a 64-bit integer");
}

JsonList& JsonValue::asList() const {
    if (const auto* list = std::get_if<ListRef>(&value_)) return *list->list;
    failKind(kind(), "a list");
}

std::shared_ptr<JsonList> JsonValue::sharedList() const {
    if (const auto* list = std::get_if<ListRef>(&value_)) return list->list;
    return nullptr;
}

std::shared_ptr<JsonMap> JsonValue::sharedMap() const {
    if (const auto* map = std::get_if<MapRef>(&value_)) return map->map;
    if (const auto* safeMap = std::get_if<SafeMapRef>(&value_)) return safeMap->map;
    return nullptr;
}

std::string JsonValue::toString() const {
    if (const auto* text = std::get_if<Text>(&value_)) return *text->text;
    std::string out;
    appendTextForm(out);
    return out;
}

void JsonValue::appendTextForm(std::string& out) const {
    switch (kind()) {
        case Kind::Null: out += "null"; break;
        case Kind::Text: out += *std::get<Text>(value_).text; break;
        case Kind::Int32: out += std::to_string(std::get<std::int32_t>(value_)); break;
        case Kind::Int64: out += std::to_string(std::get<std::int64_t>(value_)); break;
        case Kind::BigInteger: out += std::get<BigDigits>(value_).digits; break;
        case Kind::Double: out += DoubleText::format(std::get<double>(value_)); break;
        case Kind::Bool: out += std::get<bool>(value_) ? "true" : "false"; break;
        case Kind::List: std::get<ListRef>(value_).list->appendTextForm(out); break;
        case Kind::Map: std::get<MapRef>(value_).map->appendTextForm(out); break;
        case Kind::SafeMap: std::get<SafeMapRef>(value_).map->appendTextForm(out); break;
    }
}

}  // namespace rq7150
