#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/JsonValue.h"

namespace rq7150 {

// Text keys to values, iterated in the order in which the keys were first stored; storing under
// a present key replaces the value in place. The one shared empty map refuses every change with an
// UnsupportedOperationFailure.
class JsonMap {
public:
    using Entry = std::pair<std::string, JsonValue>;

    JsonMap() = default;

    // The empty map that getters hand out when a member holds no map.
    static const std::shared_ptr<JsonMap>& sharedEmpty();

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    bool isReadOnly() const noexcept { return readOnly_; }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The stored value, null included, or nullptr when the key is missing.
    const JsonValue* find(std::string_view key) const;

    // Each returns the earlier value under the key, or none.
    std::optional<JsonValue> put(std::string key, JsonValue value);
    std::optional<JsonValue> remove(std::string_view key);

    // A live read-only view of one part of every entry, in iteration order.
    template <auto part>
    class EntryPartView {
    public:
        class Iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::remove_cvref_t<decltype(std::declval<const Entry&>().*part)>;
            using difference_type = std::ptrdiff_t;
            using pointer = const value_type*;
            using reference = const value_type&;

            Iterator() = default;
            explicit Iterator(std::vector<Entry>::const_iterator entry) : entry_(entry) {}
            reference operator*() const { return (*entry_).*part; }
            pointer operator->() const { return &((*entry_).*part); }
            Iterator& operator++() {
                ++entry_;
                return *this;
            }
            Iterator operator++(int) {
                Iterator earlier = *this;
                ++entry_;
                return earlier;
            }
            bool operator==(const Iterator&) const = default;

        private:
            std::vector<Entry>::const_iterator entry_;
        };

        explicit EntryPartView(const std::vector<Entry>& entries) : entries_(&entries) {}
        Iterator begin() const { return Iterator(entries_->begin()); }
        Iterator end() const { return Iterator(entries_->end()); }
        std::size_t size() const noexcept { return entries_->size(); }

    private:
        const std::vector<Entry>* entries_;
    };
    using KeyView = EntryPartView<&Entry::first>;
    using ValueView = EntryPartView<&Entry::second>;

    KeyView keys() const noexcept { return KeyView(entries_); }
    ValueView values() const noexcept { return ValueView(entries_); }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    std::vector<Entry>::const_iterator begin() const noexcept { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const noexcept { return entries_.end(); }

    // "{", each member as key, "=" and the value's text form, separated by ", ", "}".
    std::string toString() const;
    void appendTextForm(std::string& out) const;

private:
    struct ReadOnlyTag {};
    explicit JsonMap(ReadOnlyTag) : readOnly_(true) {}

    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };

    void requireChangeable() const;

    std::vector<Entry> entries_;
    // Position of each key in entries_, so that lookups stay cheap in large documents.
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> positions_;
    bool readOnly_ = false;
};

}  // namespace rq7150
