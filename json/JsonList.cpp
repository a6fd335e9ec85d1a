#include "json/JsonList.h"

#include "common/IndexOutOfRangeFailure.h"
#include "common/UnsupportedOperationFailure.h"

namespace rq7150 {

const std::shared_ptr<JsonList>& JsonList::sharedEmpty() {
    static const std::shared_ptr<JsonList> empty(new JsonList(ReadOnlyTag{}));
    return empty;
}

const JsonValue& JsonList::at(std::size_t index) const {
    requireIndex(index);
    return elements_[index];
}

void JsonList::push_back(JsonValue element) {
    requireChangeable();
    elements_.push_back(std::move(element));
}

JsonValue JsonList::set(std::size_t index, JsonValue element) {
    requireChangeable();
    requireIndex(index);
    std::swap(elements_[index], element);
    return element;
}

JsonValue JsonList::remove(std::size_t index) {
    requireChangeable();
    requireIndex(index);
    JsonValue removed = std::move(elements_[index]);
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

std::string JsonList::toString() const {
    std::string out;
    appendTextForm(out);
    return out;
}

void JsonList::appendTextForm(std::string& out) const {
    out += '[';
    for (std::size_t index = 0; index < elements_.size(); ++index) {
        if (index != 0) out += ", ";
        elements_[index].appendTextForm(out);
    }
    out += ']';
}

void JsonList::requireChangeable() const {
    if (readOnly_) throw UnsupportedOperationFailure("The shared empty list cannot be changed");
}

void JsonList::requireIndex(std::size_t index) const {
    if (index >= elements_.size()) {
        throw IndexOutOfRangeFailure("Index " + std::to_string(index) + " out of range for a list of " +
                                     std::to_string(elements_.size()) + " elements");
    }
}

}  // namespace rq7150
