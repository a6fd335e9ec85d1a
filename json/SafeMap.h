#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/JsonList.h"
#include "json/JsonMap.h"
#include "json/JsonValue.h"

namespace rq7150 {

// A string-keyed map of JSON-like values, held by reference: copies of a SafeMap, and the
// SafeMaps that getMap makes over a nested map, all share one map. The typed getters never fail
// on a missing or null member.
//
// Keys are std::string, so a key of another kind cannot be offered and needs no check.
class SafeMap {
public:
    // A fresh empty map.
    SafeMap();
    // Wraps the given map without copying it; fails with a NullReferenceFailure for an empty pointer.
    explicit SafeMap(std::shared_ptr<JsonMap> map);
    // A fresh map holding key with value, then the further arguments taken two at a time as key
    // (its text form) and value. A null key among them fails with a NullReferenceFailure, an odd
    // count with an IndexOutOfRangeFailure.
    SafeMap(std::string key, JsonValue value, std::vector<JsonValue> pairs = {});

    // The member as text: "" when missing or null, text as itself, any other kind in its text form.
    std::string getStr(std::string_view key) const;
    // The stored list itself, or the shared empty list when the member holds no list.
    const JsonList& getListOfStrings(std::string_view key) const;
    // A SafeMap over the member's map, or over the shared empty map when it holds no map.
    SafeMap getMap(std::string_view key) const;

    bool containsKey(std::string_view key) const;              // true for a null member too
    std::optional<JsonValue> get(std::string_view key) const;  // none for missing or null
    // Each returns the earlier value, or none; the shared empty map refuses them with an
    // UnsupportedOperationFailure.
    std::optional<JsonValue> put(std::string key, JsonValue value);
    void putAll(const SafeMap& other);
    std::optional<JsonValue> remove(std::string_view key);
    std::size_t size() const noexcept;
    bool isEmpty() const noexcept;

    // Live read-only views of the members in the map's iteration order; changes go through put
    // and remove.
    JsonMap::KeyView keySet() const noexcept { return map_->keys(); }
    JsonMap::ValueView values() const noexcept { return map_->values(); }
    const std::vector<JsonMap::Entry>& entrySet() const noexcept { return map_->entries(); }

    const std::shared_ptr<JsonMap>& wrappedMap() const noexcept { return map_; }

    // "{k=v, ...}"; a null member reads "null" here.
    std::string toString() const;
    // Compact JSON text of the members in the map's iteration order, null members included.
    std::string toJson() const;
    // The members of one JSON document's top-level object, or none for the literal null.
    // Malformed text fails with a JsonParseFailure; empty text, white space only, or a top-level
    // value that is neither an object nor null fails with a JsonMappingFailure.
    static std::optional<SafeMap> fromJson(std::string_view text);

private:
    std::shared_ptr<JsonMap> map_;
};

}  // namespace rq7150
