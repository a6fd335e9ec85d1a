#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace rq7150 {

class JsonList;
class JsonMap;
class SafeMap;

// One value of a settings map: null, text, integer (exact, any size), double, truth value, list,
// map, or a SafeMap stored as a value. Lists and maps are held by reference: copies of a value
// share them, as do the maps that read or wrap them. Text is shared and immutable, so copying a
// value never copies a large text.
class JsonValue {
public:
    enum class Kind { Null, Text, Int32, Int64, BigInteger, Double, Bool, List, Map, SafeMap };

    JsonValue() noexcept = default;
    JsonValue(std::nullptr_t) noexcept {}
    JsonValue(std::monostate) noexcept {}
    JsonValue(const char* text);  // a null pointer gives null
    JsonValue(std::string text);
    JsonValue(std::string_view text);
    JsonValue(const std::optional<std::string>& text);
    JsonValue(bool value) noexcept : value_(value) {}
    JsonValue(double value) noexcept : value_(value) {}
    JsonValue(std::shared_ptr<JsonList> list);  // an empty pointer gives null
    JsonValue(std::shared_ptr<JsonMap> map);    // an empty pointer gives null
    JsonValue(const SafeMap& map);

    // Any integer type but bool and the character types; kept as a 32-bit integer when the type
    // is at most 32 bits wide and the value fits, else as 64 bits, else as its digits.
    // The formatter of the tool chain lays requires clauses out badly.
    // clang-format off
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
                 !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
    JsonValue(T value) {
        // clang-format on
        if (sizeof(T) <= sizeof(std::int32_t) && std::in_range<std::int32_t>(value)) {
            value_ = static_cast<std::int32_t>(value);
        } else if (std::in_range<std::int64_t>(value)) {
            value_ = static_cast<std::int64_t>(value);
        } else {
            value_ = BigDigits{std::to_string(value)};
        }
    }

    // An integer beyond 64 bits, from its decimal digits: an optional "-", then digits without
    // leading zeros. Fails with an InvalidInputFailure for any other text.
    static JsonValue bigInteger(std::string digits);

    Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
    bool isNull() const noexcept { return kind() == Kind::Null; }
    bool isText() const noexcept { return kind() == Kind::Text; }
    bool isInteger() const noexcept;
    bool isDouble() const noexcept { return kind() == Kind::Double; }
    bool isBool() const noexcept { return kind() == Kind::Bool; }
    bool isList() const noexcept { return kind() == Kind::List; }
    // A plain map (a nested object of a parsed document), not a SafeMap.
    bool isMap() const noexcept { return kind() == Kind::Map; }
    bool isSafeMap() const noexcept { return kind() == Kind::SafeMap; }

    // Each accessor fails with a TypeFailure when the value is of another kind.
    const std::string& asText() const;
    bool asBool() const;
    double asDouble() const;
    std::int64_t asInt64() const;  // Int32 or Int64 only
    JsonList& asList() const;      // the shared list itself

    // The shared list, or an empty pointer when the value is not a list.
    std::shared_ptr<JsonList> sharedList() const;
    // The shared map of a Map or SafeMap value, or an empty pointer for any other kind.
    std::shared_ptr<JsonMap> sharedMap() const;

    // The text form: text as itself, numbers as digits, null as "null", lists as "[a, b]" and
    // maps as "{k=v}".
    std::string toString() const;
    void appendTextForm(std::string& out) const;

private:
    struct Text {
        std::shared_ptr<const std::string> text;
    };
    struct BigDigits {
        std::string digits;
    };
    struct ListRef {
        std::shared_ptr<JsonList> list;
    };
    struct MapRef {
        std::shared_ptr<JsonMap> map;
    };
    struct SafeMapRef {
        std::shared_ptr<JsonMap> map;
    };

    // The alternatives stand in the order of Kind.
    std::variant<std::monostate, Text, std::int32_t, std::int64_t, BigDigits, double, bool, ListRef, MapRef, SafeMapRef>
        value_;
};

}  // namespace rq7150
