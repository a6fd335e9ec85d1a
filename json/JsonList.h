#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "json/JsonValue.h"

namespace rq7150 {

// An ordered sequence of values, held by reference wherever it is stored. The one shared empty
// list refuses every change with an UnsupportedOperationFailure.
class JsonList {
public:
    JsonList() = default;
    JsonList(std::initializer_list<JsonValue> elements) : elements_(elements) {}
    explicit JsonList(std::vector<JsonValue> elements) : elements_(std::move(elements)) {}

    // The empty list that getters hand out when a member holds no list.
    static const std::shared_ptr<JsonList>& sharedEmpty();

    std::size_t size() const noexcept { return elements_.size(); }
    bool empty() const noexcept { return elements_.empty(); }
    bool isReadOnly() const noexcept { return readOnly_; }

    // Fails with an IndexOutOfRangeFailure for an index at or beyond the size.
    const JsonValue& at(std::size_t index) const;
    const JsonValue& operator[](std::size_t index) const { return at(index); }
    std::vector<JsonValue>::const_iterator begin() const noexcept { return elements_.begin(); }
    std::vector<JsonValue>::const_iterator end() const noexcept { return elements_.end(); }

    void push_back(JsonValue element);
    // Replaces the element at the index and returns the earlier one.
    JsonValue set(std::size_t index, JsonValue element);
    // Removes the element at the index and returns it.
    JsonValue remove(std::size_t index);

    // "[", the elements' text forms separated by ", ", "]".
    std::string toString() const;
    void appendTextForm(std::string& out) const;

private:
    struct ReadOnlyTag {};
    explicit JsonList(ReadOnlyTag) : readOnly_(true) {}

    void requireChangeable() const;
    void requireIndex(std::size_t index) const;

    std::vector<JsonValue> elements_;
    bool readOnly_ = false;
};

}  // namespace rq7150
