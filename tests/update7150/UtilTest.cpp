/*
 * Checks three things: the base address that Util derives from command-line arguments, the form of
 * the built-in constants, and the text printed for a chain of failures. The address cases run as a
 * parameterised suite, each passing its arguments through processArgs and then getServerBaseURL.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "common/IOFailure.h"
#include "common/RQ7150Constants.h"
#include "update7150/Util.h"

namespace rq7150 {
namespace {

struct BaseUrlCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
};

// GoogleTest finds this operator when it prints a parameter, so a failing case shows its name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const BaseUrlCase& testCase) { return out << testCase.name; }

class ServerBaseUrlTest : public testing::TestWithParam<BaseUrlCase> {};

TEST_P(ServerBaseUrlTest, FormsTheBaseAddress) {
    EXPECT_EQ(Util::getServerBaseURL(Util::processArgs(GetParam().args)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ServerBaseUrlTest,
    testing::Values(BaseUrlCase{"builtIn", {}, std::string(RQ7150Constants::serviceUrl)},
                    BaseUrlCase{"hostAndPort", {"server=127.0.0.1:8080"}, "http://127.0.0.1:8080/qvw/"},
                    BaseUrlCase{"httpsInsideReadsHttp", {"server=https://a/https:b"}, "http://http://a/http:b/qvw/"},
                    BaseUrlCase{"emptyValue", {"server="}, "http:///qvw/"},
                    BaseUrlCase{"nameAlone", {"-server"}, "http:///qvw/"}),
    [](const testing::TestParamInfo<BaseUrlCase>& caseInfo) { return caseInfo.param.name; });

TEST(BuildSettingsTest, BuiltInValuesHaveTheirRequiredForm) {
    EXPECT_TRUE(RQ7150Constants::serviceUrl.starts_with("https://"));
    EXPECT_TRUE(RQ7150Constants::serviceUrl.ends_with("/"));
    EXPECT_EQ(RQ7150Constants::servicePublicKey.size(), 392u);
    EXPECT_EQ(RQ7150Constants::requestMarker.size(), 47u);
}

TEST(StackTraceTest, DescribesTheChain) {
    const auto cause = std::make_exception_ptr(IOFailure("disk full"));
    EXPECT_EQ(Util::getStackTrace(std::make_exception_ptr(Failure("outer", cause))),
              "Failure: outer\r\nCaused by: IOFailure: disk full\r\n");
}

}  // namespace
}  // namespace rq7150
