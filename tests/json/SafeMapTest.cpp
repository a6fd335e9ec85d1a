#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/IndexOutOfRangeFailure.h"
#include "common/InvalidInputFailure.h"
#include "common/NullReferenceFailure.h"
#include "common/TypeFailure.h"
#include "common/UnsupportedOperationFailure.h"
#include "json/DoubleText.h"
#include "json/SafeMap.h"

namespace rq7150 {
namespace {

SafeMap parse(std::string_view text) {
    std::optional<SafeMap> map = SafeMap::fromJson(text);
    if (!map) throw std::logic_error("document is null");
    return *map;
}

TEST(SafeMap, NullMemberIsPresentButReadsAsMissing) {
    SafeMap map;
    EXPECT_FALSE(map.put("sn", nullptr).has_value());
    EXPECT_TRUE(map.containsKey("sn"));
    EXPECT_FALSE(map.get("sn").has_value());
    EXPECT_EQ(map.getStr("sn"), "");
    EXPECT_TRUE(map.getListOfStrings("sn").empty());
    EXPECT_TRUE(map.getMap("sn").isEmpty());
    EXPECT_EQ(map.size(), 1U);
    EXPECT_FALSE(map.isEmpty());
    EXPECT_EQ(map.toString(), "{sn=null}");

    EXPECT_FALSE(map.containsKey("missing"));
    EXPECT_FALSE(map.get("missing").has_value());
    EXPECT_EQ(map.getStr("missing"), "");
}

TEST(SafeMap, MapOperationsReplaceRemoveAndKeepKeysExact) {
    SafeMap map;
    EXPECT_FALSE(map.put("", "empty key").has_value());
    EXPECT_FALSE(map.put("Key", 1).has_value());
    EXPECT_FALSE(map.put("key", 2).has_value());
    const std::optional<JsonValue> earlier = map.put("Key", "replaced");
    ASSERT_TRUE(earlier.has_value());
    EXPECT_EQ(earlier->toString(), "1");
    EXPECT_EQ(map.getStr(""), "empty key");
    EXPECT_EQ(map.getStr("Key"), "replaced");
    EXPECT_EQ(map.getStr("key"), "2");
    EXPECT_EQ(map.getStr("KEY"), "");
    EXPECT_EQ(map.size(), 3U);

    const std::optional<JsonValue> removed = map.remove("key");
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->toString(), "2");
    EXPECT_FALSE(map.remove("key").has_value());
    EXPECT_FALSE(map.containsKey("key"));
    EXPECT_EQ(map.getStr("Key"), "replaced");  // positions after a removal stay right
    EXPECT_EQ(map.size(), 2U);

    SafeMap other;
    other.put("Key", true);
    other.put("new", 1.5);
    map.putAll(other);
    map.putAll(map);
    EXPECT_EQ(map.size(), 3U);
    EXPECT_EQ(map.getStr("Key"), "true");
    EXPECT_EQ(map.getStr("new"), "1.5");

    std::vector<std::string> keys(map.keySet().begin(), map.keySet().end());
    EXPECT_EQ(keys, (std::vector<std::string>{"", "Key", "new"}));
    std::vector<std::string> values;
    for (const JsonValue& value : map.values()) values.push_back(value.toString());
    EXPECT_EQ(values, (std::vector<std::string>{"empty key", "true", "1.5"}));
    EXPECT_EQ(map.entrySet().size(), 3U);
    map.put("later", 0);
    EXPECT_EQ(map.entrySet().back().first, "later");  // the view is live
}

TEST(SafeMap, GetStrGivesTheTextFormOfEveryKind) {
    SafeMap nested;
    nested.put("k", "v");
    SafeMap map;
    map.put("text", "plain \"text\"");
    map.put("int", 42);
    map.put("long", std::int64_t{1700000000123});
    map.put("negative", -7);
    map.put("unsigned", std::numeric_limits<std::uint64_t>::max());
    map.put("double", 0.25);
    map.put("bool", false);
    map.put("list", std::make_shared<JsonList>(JsonList{"a", "b"}));
    map.put("mixed", std::make_shared<JsonList>(JsonList{1, "a", nullptr, JsonList::sharedEmpty()}));
    map.put("safeMap", nested);
    map.put("optional", std::optional<std::string>("set"));
    map.put("unset", std::optional<std::string>());
    EXPECT_EQ(map.getStr("text"), "plain \"text\"");
    EXPECT_EQ(map.getStr("int"), "42");
    EXPECT_EQ(map.getStr("long"), "1700000000123");
    EXPECT_EQ(map.getStr("negative"), "-7");
    EXPECT_EQ(map.getStr("unsigned"), "18446744073709551615");
    EXPECT_EQ(map.get("unsigned")->kind(), JsonValue::Kind::BigInteger);
    EXPECT_EQ(map.getStr("double"), "0.25");
    EXPECT_EQ(map.getStr("bool"), "false");
    EXPECT_EQ(map.getStr("list"), "[a, b]");
    EXPECT_EQ(map.getStr("mixed"), "[1, a, null, []]");
    EXPECT_EQ(map.getStr("safeMap"), "{k=v}");
    EXPECT_EQ(map.getStr("optional"), "set");
    EXPECT_TRUE(map.containsKey("unset"));
    EXPECT_FALSE(map.get("unset").has_value());
    EXPECT_EQ(SafeMap().toString(), "{}");
    EXPECT_EQ(JsonList().toString(), "[]");
}

TEST(SafeMap, ValueAccessorsRefuseOtherKinds) {
    const JsonValue text("x");
    EXPECT_EQ(text.asText(), "x");
    EXPECT_THROW(text.asBool(), TypeFailure);
    EXPECT_THROW(text.asDouble(), TypeFailure);
    EXPECT_THROW(text.asInt64(), TypeFailure);
    EXPECT_THROW(text.asList(), TypeFailure);
    EXPECT_THROW(JsonValue(1).asText(), TypeFailure);
    EXPECT_EQ(JsonValue(std::int64_t{-5}).asInt64(), -5);
    EXPECT_TRUE(JsonValue(static_cast<const char*>(nullptr)).isNull());
    EXPECT_TRUE(JsonValue(std::shared_ptr<JsonList>()).isNull());
    EXPECT_EQ(JsonValue::bigInteger("-123456789012345678901").toString(), "-123456789012345678901");
    for (const char* bad : {"", "-", "01", "1.5", "+1", "12a", "--1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(JsonValue::bigInteger(bad), InvalidInputFailure);
    }
}

TEST(SafeMap, DoubleTextForm) {
    const std::vector<std::pair<double, const char*>> cases = {
        {1.0, "1.0"},
        {100.0, "100.0"},
        {0.25, "0.25"},
        {-3.5, "-3.5"},
        {123.5, "123.5"},
        {0.001, "0.001"},
        {0.000999, "9.99E-4"},
        {9999999.0, "9999999.0"},
        {1e7, "1.0E7"},
        {-1.25e7, "-1.25E7"},
        {1.5e-4, "1.5E-4"},
        {1e22, "1.0E22"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.7976931348623157e308, "1.7976931348623157E308"},
        {1e308, "1.0E308"},
        {1e23, "1.0E23"},
        {1e-4, "1.0E-4"},
        {-0.001, "-0.001"},
        {-9999999.0, "-9999999.0"},
        {9999999.999999998, "9999999.999999998"},
        {0.0012345, "0.0012345"},
        {1234567.125, "1234567.125"},
        {123456789012.0, "1.23456789012E11"},
        {-123456789012.0, "-1.23456789012E11"},
        {2.2250738585072014e-308, "2.2250738585072014E-308"},
        {5e-324, "5.0E-324"},
        {-5e-324, "-5.0E-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DoubleText::format(value), text);
    }
}

TEST(SafeMap, GetListOfStringsGivesTheStoredListItself) {
    SafeMap map = parse(R"({"pgmOrder":[1,"a",null],"text":"abc","map":{}})");
    const JsonList& list = map.getListOfStrings("pgmOrder");
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[0].kind(), JsonValue::Kind::Int32);
    EXPECT_EQ(list[1].asText(), "a");
    EXPECT_TRUE(list[2].isNull());
    EXPECT_EQ(&list, &map.getListOfStrings("pgmOrder"));
    EXPECT_THROW(static_cast<void>(list.at(3)), IndexOutOfRangeFailure);

    map.get("pgmOrder")->asList().push_back("added");  // shared, not copied
    EXPECT_EQ(map.getStr("pgmOrder"), "[1, a, null, added]");

    for (const char* key : {"text", "map", "missing"}) {
        SCOPED_TRACE(key);
        const JsonList& fallback = map.getListOfStrings(key);
        EXPECT_EQ(&fallback, JsonList::sharedEmpty().get());
        EXPECT_TRUE(fallback.empty());
        JsonList& writable = const_cast<JsonList&>(fallback);
        EXPECT_THROW(writable.push_back("x"), UnsupportedOperationFailure);
        EXPECT_TRUE(fallback.empty());
    }
}

TEST(SafeMap, GetMapSharesTheNestedMapOrFallsBackToTheSharedEmptyMap) {
    SafeMap package = parse(R"({"fileList":{"p0":"hex0","p1":"hex1"},"list":[1],"text":"x","null":null})");
    SafeMap files = package.getMap("fileList");
    EXPECT_EQ(files.getStr("p1"), "hex1");
    files.put("p2", "hex2");
    EXPECT_EQ(package.getMap("fileList").getStr("p2"), "hex2");  // each wrapper shares the one map
    EXPECT_EQ(package.getMap("fileList").wrappedMap(), files.wrappedMap());
    EXPECT_EQ(package.getStr("fileList"), "{p0=hex0, p1=hex1, p2=hex2}");

    SafeMap stored;
    package.put("stored", stored);
    stored.put("k", "v");
    EXPECT_EQ(package.getMap("stored").wrappedMap(), stored.wrappedMap());
    EXPECT_EQ(package.getMap("stored").getStr("k"), "v");

    for (const char* key : {"list", "text", "null", "missing"}) {
        SCOPED_TRACE(key);
        SafeMap fallback = package.getMap(key);
        EXPECT_TRUE(fallback.isEmpty());
        EXPECT_EQ(fallback.wrappedMap(), JsonMap::sharedEmpty());
        EXPECT_THROW(fallback.put("k", "v"), UnsupportedOperationFailure);
        EXPECT_THROW(fallback.putAll(stored), UnsupportedOperationFailure);
        EXPECT_THROW(fallback.putAll(SafeMap()), UnsupportedOperationFailure);
        EXPECT_THROW(fallback.remove("k"), UnsupportedOperationFailure);
        EXPECT_TRUE(fallback.isEmpty());
    }
}

TEST(SafeMap, WrappingNothingIsRefused) { EXPECT_THROW(SafeMap(std::shared_ptr<JsonMap>()), NullReferenceFailure); }

TEST(SafeMap, KeyValueConstructorStoresPairsInOrder) {
    const SafeMap report(
        "product", "RQ7150",
        {"sn", std::optional<std::string>(), "firmwarever", "", "writeRecord", "true", "status", "complete"});
    EXPECT_EQ(report.size(), 5U);
    EXPECT_TRUE(report.containsKey("sn"));
    EXPECT_FALSE(report.get("sn").has_value());
    EXPECT_EQ(report.getStr("product"), "RQ7150");
    EXPECT_EQ(report.getStr("status"), "complete");
    EXPECT_NE(report.toJson().find("\"sn\":null"), std::string::npos);

    const SafeMap alone("only", nullptr);
    EXPECT_EQ(alone.toJson(), R"({"only":null})");

    const SafeMap replaced("a", 1, {"b", 2, "a", 3, 7, "seven", 1.5, true});
    EXPECT_EQ(replaced.getStr("a"), "3");
    EXPECT_EQ(replaced.getStr("7"), "seven");  // a key of another kind stands as its text form
    EXPECT_EQ(replaced.getStr("1.5"), "true");
    EXPECT_EQ(replaced.size(), 4U);
}

TEST(SafeMap, KeyValueConstructorRefusesNullKeysAndOddCounts) {
    EXPECT_THROW(SafeMap("a", 1, {nullptr, 2}), NullReferenceFailure);
    EXPECT_THROW(SafeMap("a", 1, {"b", 2, std::optional<std::string>(), 3}), NullReferenceFailure);
    EXPECT_THROW(SafeMap("a", 1, {"b"}), IndexOutOfRangeFailure);
    EXPECT_THROW(SafeMap("a", 1, {"b", 2, "c"}), IndexOutOfRangeFailure);
    EXPECT_THROW(SafeMap("a", 1, {"b", 2, nullptr}), NullReferenceFailure);  // null tested before the count
}

TEST(SafeMap, CopiesShareTheMap) {
    SafeMap original;
    SafeMap copy = original;
    copy.put("k", "v");
    EXPECT_EQ(original.getStr("k"), "v");
    const JsonValue value = *copy.get("k");
    EXPECT_EQ(&value.asText(), &copy.get("k")->asText());  // text is shared, not copied
}

}  // namespace
}  // namespace rq7150
