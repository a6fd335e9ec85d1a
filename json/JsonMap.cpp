#include "json/JsonMap.h"

#include "common/UnsupportedOperationFailure.h"

namespace rq7150 {

const std::shared_ptr<JsonMap>& JsonMap::sharedEmpty() {
    static const std::shared_ptr<JsonMap> empty(new JsonMap(ReadOnlyTag{}));
    return empty;
}

const JsonValue* JsonMap::find(std::string_view key) const {
    const auto position = positions_.find(key);
    return position == positions_.end() ? nullptr : &entries_[position->second].second;
}

std::optional<JsonValue> JsonMap::put(std::string key, JsonValue value) {
    requireChangeable();
    const auto [position, inserted] = positions_.try_emplace(key, entries_.size());
    if (!inserted) {
        std::swap(entries_[position->second].second, value);
        return value;
    }
    try {
        entries_.emplace_back(std::move(key), std::move(value));
    } catch (...) {
        positions_.erase(position);
        throw;
    }
    return std::nullopt;
}

std::optional<JsonValue> JsonMap::remove(std::string_view key) {
    requireChangeable();
    const auto position = positions_.find(key);
    if (position == positions_.end()) return std::nullopt;
    const std::size_t index = position->second;
    JsonValue removed = std::move(entries_[index].second);
    positions_.erase(position);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t later = index; later < entries_.size(); ++later) positions_[entries_[later].first] = later;
    return removed;
}

std::string JsonMap::toString() const {
    std::string out;
    appendTextForm(out);
    return out;
}

void JsonMap::appendTextForm(std::string& out) const {
    out += '{';
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (index != 0) out += ", ";
        out += entries_[index].first;
        out += '=';
        entries_[index].second.appendTextForm(out);
    }
    out += '}';
}

void JsonMap::requireChangeable() const {
    if (readOnly_) throw UnsupportedOperationFailure("The shared empty map cannot be changed");
}

}  // namespace rq7150
