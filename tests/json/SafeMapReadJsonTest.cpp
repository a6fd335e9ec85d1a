#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/JsonMappingFailure.h"
#include "common/JsonParseFailure.h"
#include "json/JsonReader.h"
#include "json/SafeMap.h"

namespace rq7150 {
namespace {

struct MemberCase {
    const char* json;
    const char* text;
    JsonValue::Kind kind;
};

TEST(SafeMapReadJson, NumbersAndLiteralsKeepTheirExactTextForm) {
    const std::vector<MemberCase> cases = {
        {"123456789012345678901234567890", "123456789012345678901234567890", JsonValue::Kind::BigInteger},
        {"-123456789012345678901234567890", "-123456789012345678901234567890", JsonValue::Kind::BigInteger},
        {"1700000000123", "1700000000123", JsonValue::Kind::Int64},
        {"2147483647", "2147483647", JsonValue::Kind::Int32},
        {"2147483648", "2147483648", JsonValue::Kind::Int64},
        {"-2147483648", "-2147483648", JsonValue::Kind::Int32},
        {"9223372036854775807", "9223372036854775807", JsonValue::Kind::Int64},
        {"-9223372036854775808", "-9223372036854775808", JsonValue::Kind::Int64},
        {"9223372036854775808", "9223372036854775808", JsonValue::Kind::BigInteger},
        {"18446744073709551616", "18446744073709551616", JsonValue::Kind::BigInteger},
        {"-0", "0", JsonValue::Kind::Int32},
        {"0", "0", JsonValue::Kind::Int32},
        {"1.5", "1.5", JsonValue::Kind::Double},
        {"1e2", "100.0", JsonValue::Kind::Double},
        {"1e7", "1.0E7", JsonValue::Kind::Double},
        {"1E+7", "1.0E7", JsonValue::Kind::Double},
        {"-0.0", "-0.0", JsonValue::Kind::Double},
        {"0.1", "0.1", JsonValue::Kind::Double},
        {"1.5e-4", "1.5E-4", JsonValue::Kind::Double},
        {"2.2250738585072011e-308", "2.225073858507201E-308", JsonValue::Kind::Double},
        {"4.9e-324", "5.0E-324", JsonValue::Kind::Double},
        {"1e999", "Infinity", JsonValue::Kind::Double},
        {"-1e999", "-Infinity", JsonValue::Kind::Double},
        {"1e-999", "0.0", JsonValue::Kind::Double},
        {"-1e-999", "-0.0", JsonValue::Kind::Double},
        {"1e1000000000", "Infinity", JsonValue::Kind::Double},  // an exponent of ten digits
        {"1e99999999999", "Infinity", JsonValue::Kind::Double},
        {"-1e99999999999", "-Infinity", JsonValue::Kind::Double},
        {"1e-99999999999", "0.0", JsonValue::Kind::Double},
        {"0e99999999999", "0.0", JsonValue::Kind::Double},
        {"123.456e00000000000000000002", "12345.6", JsonValue::Kind::Double},
        {"0.0000000000000000000000000000000000001e-300", "0.0", JsonValue::Kind::Double},
        {"1000000000000000000000e-330", "1.0E-309", JsonValue::Kind::Double},
        {"true", "true", JsonValue::Kind::Bool},
        {"false", "false", JsonValue::Kind::Bool},
        {"\"text\"", "text", JsonValue::Kind::Text},
        {"\"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\xC3\xA9\xF0\x9F\x98\x80/\b\f\n\r\t\"\\",
         JsonValue::Kind::Text},
        {"[\"a\", \"b\"]", "[a, b]", JsonValue::Kind::List},
        {"{\"k\": \"v\"}", "{k=v}", JsonValue::Kind::Map},
        {"[1, null, [], {}]", "[1, null, [], {}]", JsonValue::Kind::List},
    };
    for (const MemberCase& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        const std::optional<SafeMap> map = SafeMap::fromJson(std::string("{\"v\":") + testCase.json + "}");
        ASSERT_TRUE(map.has_value());
        EXPECT_EQ(map->getStr("v"), testCase.text);
        ASSERT_TRUE(map->get("v").has_value());
        EXPECT_EQ(map->get("v")->kind(), testCase.kind);
    }
}

TEST(SafeMapReadJson, DoublesAreCorrectlyRounded) {
    const std::optional<SafeMap> map = SafeMap::fromJson(
        R"({"a":0.1,"b":2.2250738585072011e-308,"c":9007199254740993.0,"d":1.7976931348623157e308,"e":1.7976931348623159e308})");
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->get("a")->asDouble(), 0.1);
    EXPECT_EQ(map->get("b")->asDouble(), 2.2250738585072009e-308);
    EXPECT_EQ(map->get("c")->asDouble(), 9007199254740992.0);
    EXPECT_EQ(map->get("d")->asDouble(), 1.7976931348623157e308);
    EXPECT_TRUE(std::isinf(map->get("e")->asDouble()));
}

TEST(SafeMapReadJson, EmptyObjectGivesEmptyMapWithFallbacks) {
    const std::optional<SafeMap> map = SafeMap::fromJson(" {} ");
    ASSERT_TRUE(map.has_value());
    EXPECT_TRUE(map->isEmpty());
    EXPECT_EQ(map->getStr("any"), "");
    EXPECT_TRUE(map->getListOfStrings("any").empty());
    EXPECT_TRUE(map->getMap("any").isEmpty());
}

TEST(SafeMapReadJson, LiteralNullGivesNoMap) {
    for (const char* text : {"null", " \t\r\nnull\r\n ", "null,", "null ]", "null {", "null x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SafeMap::fromJson(text).has_value());
    }
}

TEST(SafeMapReadJson, TextAfterTheTopLevelObjectIsNotRead) {
    for (const char* text : {"{\"a\":\"1\"} trailing", "{\"a\":\"1\"}}}", "{\"a\":\"1\"}{\"a\":\"2\"}",
                             "{\"a\":\"1\"}\x01\xFF", "{\"a\":\"1\"}[1e99999999999", "{\"a\":\"1\"}\"unterminated"}) {
        SCOPED_TRACE(text);
        const std::optional<SafeMap> map = SafeMap::fromJson(text);
        ASSERT_TRUE(map.has_value());
        EXPECT_EQ(map->size(), 1U);
        EXPECT_EQ(map->getStr("a"), "1");
    }
}

TEST(SafeMapReadJson, RepeatedMemberTakesTheLaterValueInTheFirstPlace) {
    const std::optional<SafeMap> map =
        SafeMap::fromJson(R"({"a":1,"n":{"x":1,"y":2,"x":3},"a":{"deep":true},"a":"last"})");
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->size(), 2U);
    EXPECT_EQ(map->getStr("a"), "last");
    EXPECT_EQ(map->getStr("n"), "{x=3, y=2}");
}

TEST(SafeMapReadJson, NestedObjectsKeepDocumentOrder) {
    const std::optional<SafeMap> map = SafeMap::fromJson(R"({"n":{"z":1,"a":2,"m":null,"b":[3,{"y":1,"x":2}]}})");
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->getStr("n"), "{z=1, a=2, m=null, b=[3, {y=1, x=2}]}");
    EXPECT_EQ(map->toJson(), R"({"n":{"z":1,"a":2,"m":null,"b":[3,{"y":1,"x":2}]}})");
}

TEST(SafeMapReadJson, NonObjectTopLevelIsAMappingFailure) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "empty"},
        {"   \r\n\t ", "white space"},
        {"[]", "an array"},
        {"[1,", "an array"},
        {"\"text\"", "a string"},
        {"12", "a number"},
        {"-1.5e3", "a number"},
        {"true", "true"},
        {"  false", "false"},
        {"1 x", "a number"},
        {"true ,", "true"},
        {"\"s\"x", "a string"},
        {"0", "a number"},
        {"-0.5]", "a number"},
    };
    for (const auto& [text, found] : cases) {
        SCOPED_TRACE(text);
        try {
            SafeMap::fromJson(text);
            ADD_FAILURE() << "no failure";
        } catch (const JsonMappingFailure& failure) {
            ASSERT_TRUE(failure.message().has_value());
            EXPECT_NE(failure.message()->find(found), std::string::npos) << *failure.message();
            EXPECT_NE(failure.message()->find("line "), std::string::npos) << *failure.message();
        }
    }
}

struct MalformedCase {
    const char* text;
    const char* problem;   // part of the message naming the problem
    const char* position;  // "line L, column C"
};

TEST(SafeMapReadJson, MalformedTextIsAParseFailureNamingProblemAndPosition) {
    const std::vector<MalformedCase> cases = {
        {"{\"a\":1 // note\n}", "'/'", "line 1, column 8"},
        {"{\"a\":1 /* note */}", "'/'", "line 1, column 8"},
        {"# note\n{}", "'#'", "line 1, column 1"},
        {"{'a':1}", "\"'\"", "line 1, column 2"},
        {"{\"a\":'x'}", "\"'\"", "line 1, column 6"},
        {"{a:1}", "'a'", "line 1, column 2"},
        {"{\"a\":NaN}", "'NaN'", "line 1, column 6"},
        {"{\"a\":Infinity}", "'Infinity'", "line 1, column 6"},
        {"{\"a\":-Infinity}", "'Infinity'", "line 1, column 7"},
        {"{\"a\":01}", "leading zero", "line 1, column 7"},
        {"{\"a\":-01}", "leading zero", "line 1, column 8"},
        {"{\"a\":+1}", "'+'", "line 1, column 6"},
        {"{\"a\":1.}", "'}'", "line 1, column 8"},
        {"{\"a\":.5}", "'.'", "line 1, column 6"},
        {"{\"a\":1e}", "'}'", "line 1, column 8"},
        {"{\"a\":1,}", "'}'", "line 1, column 8"},
        {"{\"a\":[1,]}", "']'", "line 1, column 9"},
        {"{\"a\":}", "'}'", "line 1, column 6"},
        {"{\"a\" 1}", "'1'", "line 1, column 6"},
        {"{\"a\":1 \"b\":2}", "'\"'", "line 1, column 8"},
        {"{\"a\":True}", "'True'", "line 1, column 6"},
        {"{\"a\":nul}", "'nul'", "line 1, column 6"},
        {"{\"a\":nullx}", "'x'", "line 1, column 10"},
        {"{\"a\":\"x\ty\"}", "U+0009 in a string", "line 1, column 8"},
        {"{\"a\":\"x\x01y\"}", "U+0001 in a string", "line 1, column 8"},
        {"{\"a\":\"\\x\"}", "invalid escape", "line 1, column 8"},
        {"{\"a\":\"\\'\"}", "invalid escape", "line 1, column 8"},
        {"{\"a\":\"\\u12G4\"}", "hexadecimal", "line 1, column"},
        {"{\"a\":\"\\ud800\"}", "surrogate", "line 1, column"},
        {"{\"a\":\"\\ud800x\"}", "surrogate", "line 1, column"},
        {"{\"a\":\"\\ud800\\u0041\"}", "surrogate", "line 1, column"},
        {"{\"a\":\"\\udc00\"}", "surrogate", "line 1, column"},
        {"{\"a\":\"\xFF\"}", "0xFF", "line 1, column 7"},
        {"{\"a\":\"unterminated", "end of text inside a string", "line 1, column 19"},
        {"{\"a\":1", "end of text", "line 1, column 7"},
        {"{", "end of text", "line 1, column 2"},
        {"{\"a\":\f1}", "U+000C", "line 1, column 6"},
        {"{\r\n  \"a\": 1,\n  \"\xC3\xA9\": x\n}", "'x'", "line 3, column 8"},
        {"{\"a\":1}\r\n", nullptr, nullptr},
        {"nullx", "'nullx'", "line 1, column 1"},
        {"\n  null1", "'null1'", "line 2, column 3"},
        {"null_", "'null_'", "line 1, column 1"},
        {"nul", "end of text", "line 1, column 4"},
        {"Null", "'Null'", "line 1, column 1"},
        {"truex", "'truex'", "line 1, column 1"},
        {" false_", "'false_'", "line 1, column 2"},
        {"12x", "'12x'", "line 1, column 1"},
        {"01", "leading zero", "line 1, column 2"},
        {"-01", "leading zero", "line 1, column 3"},
        {"-", "end of text", "line 1, column 2"},
        {"\"unterminated", "end of text inside a string", "line 1, column 14"},
        {"{\xF0\x9F\x98\x80:1}", "U+1F600", "line 1, column 2"},
        {"{\"a\":\"\xF4\x90\x80\x80\"}", "byte 0xF4", "line 1, column 7"},
        {"\xEF\xBB\xBF{}", "U+FEFF", "line 1, column 1"},
        {"\xC2\xA0{}", "U+00A0", "line 1, column 1"},
        {"}", "'}'", "line 1, column 1"},
    };
    for (const MalformedCase& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        if (testCase.problem == nullptr) {
            EXPECT_NO_THROW(SafeMap::fromJson(testCase.text));
            continue;
        }
        try {
            SafeMap::fromJson(testCase.text);
            ADD_FAILURE() << "no failure";
        } catch (const JsonParseFailure& failure) {
            ASSERT_TRUE(failure.message().has_value());
            const std::string& message = *failure.message();
            EXPECT_NE(message.find(testCase.problem), std::string::npos) << message;
            EXPECT_NE(message.find(testCase.position), std::string::npos) << message;
        }
    }
}

TEST(SafeMapReadJson, ParseFailureIsAnIOFailure) {
    EXPECT_THROW(SafeMap::fromJson("{,}"), IOFailure);
    EXPECT_THROW(SafeMap::fromJson("[]"), IOFailure);
}

std::string nested(std::size_t depth) {
    // depth levels of objects, the innermost holding a member
    std::string text;
    for (std::size_t level = 1; level < depth; ++level) text += "{\"n\":";
    text += "{\"leaf\":\"x\"}";
    text.append(depth - 1, '}');
    return text;
}

TEST(SafeMapReadJson, NestingIsBoundedAtTheDocumentedDepth) {
    const std::optional<SafeMap> deepest = SafeMap::fromJson(nested(JsonReader::maxDepth));
    ASSERT_TRUE(deepest.has_value());
    SafeMap inner = *deepest;
    for (std::size_t level = 1; level < JsonReader::maxDepth; ++level) inner = inner.getMap("n");
    EXPECT_EQ(inner.getStr("leaf"), "x");

    std::string mixed = "{\"a\":";
    for (std::size_t level = 1; level < JsonReader::maxDepth; ++level) mixed += '[';
    mixed += std::string(JsonReader::maxDepth - 1, ']') + "}";
    EXPECT_NO_THROW(SafeMap::fromJson(mixed));

    for (const std::string& tooDeep : {nested(JsonReader::maxDepth + 1), "{\"a\":" + std::string(100000, '[')}) {
        try {
            SafeMap::fromJson(tooDeep);
            ADD_FAILURE() << "no failure";
        } catch (const JsonParseFailure& failure) {
            EXPECT_NE(failure.message()->find("nested deeper than 512"), std::string::npos) << *failure.message();
            EXPECT_NE(failure.message()->find("line 1, column"), std::string::npos) << *failure.message();
        }
    }
}

TEST(SafeMapReadJson, HugeExponentsInsideStringsAndKeysStayText) {
    const std::optional<SafeMap> map =
        SafeMap::fromJson(R"({"1e99999999999":"2E-99999999999","\"e1234567890":"x\\e12345678901","n":5e-99999999999})");
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->getStr("1e99999999999"), "2E-99999999999");
    EXPECT_EQ(map->getStr("\"e1234567890"), "x\\e12345678901");
    EXPECT_EQ(map->getStr("n"), "0.0");
}

TEST(SafeMapReadJson, LargeTextsAndManyMembersReadWhole) {
    // Program texts end their lines with CR LF, so the parser hands each one over in many parts.
    std::string program;
    std::string programJson;
    while (program.size() < (1U << 20)) {
        const std::string line = ":10" + std::to_string(program.size()) + "00214601360121470136007EFE09D2190140";
        program += line + "\r\n";
        programJson += line + "\\r\\n";
    }
    std::string text = "{\"fileList\":{";
    for (int index = 0; index < 16; ++index) {
        if (index != 0) text += ',';
        text += "\"p" + std::to_string(index) + "\":\"" + programJson + "\"";
    }
    text += "}}";
    const std::optional<SafeMap> map = SafeMap::fromJson(text);
    ASSERT_TRUE(map.has_value());
    const SafeMap files = map->getMap("fileList");
    EXPECT_EQ(files.size(), 16U);
    EXPECT_EQ(files.getStr("p15"), program);
}

}  // namespace
}  // namespace rq7150
