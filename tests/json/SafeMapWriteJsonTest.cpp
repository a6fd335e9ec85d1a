#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/SafeMap.h"

namespace rq7150 {
namespace {

std::string memberJson(JsonValue value) {
    SafeMap map;
    map.put("v", std::move(value));
    return map.toJson();
}

TEST(SafeMapWriteJson, EmptyMapAndNullMembers) {
    EXPECT_EQ(SafeMap().toJson(), "{}");
    EXPECT_EQ(memberJson(nullptr), R"({"v":null})");
    const SafeMap report("sn", nullptr, {"status", "complete"});
    const std::string json = report.toJson();
    EXPECT_TRUE(json == R"({"sn":null,"status":"complete"})" || json == R"({"status":"complete","sn":null})") << json;
}

TEST(SafeMapWriteJson, TextEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\rb\nc\td", R"("a\rb\nc\td")"},
        {"\b\f", R"("\b\f")"},
        {std::string("\x01\x1F", 2), R"("\u0001\u001F")"},
        {std::string(1, '\0'), R"("\u0000")"},
        {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
        {"a/b", R"("a/b")"},
        {"\x7F", "\"\x7F\""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
    };
    for (const auto& [text, json] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(memberJson(text), R"({"v":)" + json + "}");
        SafeMap keyed;
        keyed.put(text, 1);
        EXPECT_EQ(keyed.toJson(), "{" + json + ":1}");
    }
}

TEST(SafeMapWriteJson, NumbersAndTruthValues) {
    EXPECT_EQ(memberJson(1.0), R"({"v":1.0})");
    EXPECT_EQ(memberJson(1e7), R"({"v":1.0E7})");
    EXPECT_EQ(memberJson(-1.5e-4), R"({"v":-1.5E-4})");
    EXPECT_EQ(memberJson(-0.0), R"({"v":-0.0})");
    EXPECT_EQ(memberJson(std::nan("")), R"({"v":"NaN"})");
    EXPECT_EQ(memberJson(std::numeric_limits<double>::infinity()), R"({"v":"Infinity"})");
    EXPECT_EQ(memberJson(-std::numeric_limits<double>::infinity()), R"({"v":"-Infinity"})");
    EXPECT_EQ(memberJson(std::int64_t{-9223372036854775807 - 1}), R"({"v":-9223372036854775808})");
    EXPECT_EQ(memberJson(JsonValue::bigInteger("123456789012345678901234567890")),
              R"({"v":123456789012345678901234567890})");
    EXPECT_EQ(memberJson(true), R"({"v":true})");
    EXPECT_EQ(memberJson(false), R"({"v":false})");
}

TEST(SafeMapWriteJson, ListsAndNestedMapsInTheirOwnOrder) {
    SafeMap inner;
    inner.put("z", 1);
    inner.put("a", nullptr);
    SafeMap map;
    map.put("list", std::make_shared<JsonList>(JsonList{"a", 1, nullptr, std::make_shared<JsonList>(), inner}));
    EXPECT_EQ(map.toJson(), R"({"list":["a",1,null,[],{"z":1,"a":null}]})");
}

TEST(SafeMapWriteJson, WrittenTextReadsBackTheSame) {
    const std::string document =
        R"({"s":"\u0001\"\\/\b\f\n\r\t é","i":-12,"l":1700000000123,"b":123456789012345678901234567890,)"
        R"("d":[0.1,1.0E7,1.5E-4,-0.0,4.9E-324,1.7976931348623157E308],"t":[true,false,null],"m":{"z":{},"a":[]}})";
    const std::optional<SafeMap> first = SafeMap::fromJson(document);
    ASSERT_TRUE(first.has_value());
    const std::string written = first->toJson();
    const std::optional<SafeMap> second = SafeMap::fromJson(written);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->toJson(), written);
    EXPECT_EQ(second->getStr("d"), "[0.1, 1.0E7, 1.5E-4, -0.0, 5.0E-324, 1.7976931348623157E308]");
    EXPECT_EQ(second->getStr("s"), "\x01\"\\/\b\f\n\r\t \xC3\xA9");
    EXPECT_EQ(second->getStr("m"), "{z={}, a=[]}");
}

}  // namespace
}  // namespace rq7150
