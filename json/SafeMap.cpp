#include "json/SafeMap.h"

#include "common/IndexOutOfRangeFailure.h"
#include "common/NullReferenceFailure.h"
#include "common/UnsupportedOperationFailure.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace rq7150 {

SafeMap::SafeMap() : map_(std::make_shared<JsonMap>()) {}

SafeMap::SafeMap(std::shared_ptr<JsonMap> map) : map_(std::move(map)) {
    if (!map_) throw NullReferenceFailure("SafeMap needs a map to wrap");
}

SafeMap::SafeMap(std::string key, JsonValue value, std::vector<JsonValue> pairs) : SafeMap() {
    map_->put(std::move(key), std::move(value));
    for (std::size_t index = 0; index < pairs.size(); index += 2) {
        if (pairs[index].isNull()) {
            throw NullReferenceFailure("Key argument " + std::to_string(index) + " of the SafeMap constructor is null");
        }
        std::string pairKey = pairs[index].toString();
        if (index + 1 >= pairs.size()) {
            throw IndexOutOfRangeFailure("Key argument " + std::to_string(index) +
                                         " of the SafeMap constructor has no value after it");
        }
        map_->put(std::move(pairKey), std::move(pairs[index + 1]));
    }
}

std::string SafeMap::getStr(std::string_view key) const {
    const JsonValue* value = map_->find(key);
    if (value == nullptr || value->isNull()) return std::string();
    return value->toString();
}

const JsonList& SafeMap::getListOfStrings(std::string_view key) const {
    const JsonValue* value = map_->find(key);
    if (value != nullptr && value->isList()) return value->asList();
    return *JsonList::sharedEmpty();
}

SafeMap SafeMap::getMap(std::string_view key) const {
    const JsonValue* value = map_->find(key);
    std::shared_ptr<JsonMap> nested = value != nullptr ? value->sharedMap() : nullptr;
    return SafeMap(nested ? std::move(nested) : JsonMap::sharedEmpty());
}

bool SafeMap::containsKey(std::string_view key) const { return map_->contains(key); }

std::optional<JsonValue> SafeMap::get(std::string_view key) const {
    const JsonValue* value = map_->find(key);
    if (value == nullptr || value->isNull()) return std::nullopt;
    return *value;
}

std::optional<JsonValue> SafeMap::put(std::string key, JsonValue value) {
    return map_->put(std::move(key), std::move(value));
}

void SafeMap::putAll(const SafeMap& other) {
    if (map_->isReadOnly()) throw UnsupportedOperationFailure("The shared empty map cannot be changed");
    if (other.map_ == map_) return;  // its own members, stored again, change nothing
    for (const auto& [key, value] : other.map_->entries()) map_->put(key, value);
}

std::optional<JsonValue> SafeMap::remove(std::string_view key) { return map_->remove(key); }

std::size_t SafeMap::size() const noexcept { return map_->size(); }

bool SafeMap::isEmpty() const noexcept { return map_->empty(); }

std::string SafeMap::toString() const { return map_->toString(); }

std::string SafeMap::toJson() const { return JsonWriter::write(*map_); }

std::optional<SafeMap> SafeMap::fromJson(std::string_view text) { return JsonReader::read(text); }

}  // namespace rq7150
