#include <gtest/gtest.h>

#include <ostream>

#include "update7150/Util.h"

namespace rq7150 {
namespace {

struct ArgumentCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    std::string argument;
    std::string expectedName;
    std::string expectedValue;
};

// Lets the test framework print a case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const ArgumentCase& testCase) { return out << testCase.name; }

class ProcessArgsTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ProcessArgsTest, OneArgumentGivesOneEntry) {
    const SafeMap options = Util::processArgs({GetParam().argument});
    EXPECT_EQ(options.size(), 1u);
    // Checked apart from the value, because several cases expect an empty value under a key that
    // must still exist.
    EXPECT_TRUE(options.containsKey(GetParam().expectedName));
    EXPECT_EQ(options.getStr(GetParam().expectedName), GetParam().expectedValue);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ProcessArgsTest,
    testing::Values(ArgumentCase{"plain", "rev=1.2", "rev", "1.2"},
                    ArgumentCase{"oneDashDropped", "-rev=1.2", "rev", "1.2"},
                    ArgumentCase{"secondDashKept", "--rev=1.2", "-rev", "1.2"},
                    ArgumentCase{"blanksTrimmed", "  rev  =  1.2  ", "rev", "1.2"},
                    ArgumentCase{"controlsTrimmed",
                                 "\trev\r\n=\x01"
                                 "1.2\x1f",
                                 "rev", "1.2"},
                    ArgumentCase{"innerBlanksKept", "rev=1 2", "rev", "1 2"},
                    ArgumentCase{"dashAfterBlankKept", " -rev=1.2", "-rev", "1.2"},
                    ArgumentCase{"nameOnly", "no-update-record", "no-update-record", ""},
                    ArgumentCase{"emptyValue", "a=", "a", ""}, ArgumentCase{"emptyName", "=b", "", "b"},
                    ArgumentCase{"dashEmptyName", "-=b", "", "b"}, ArgumentCase{"loneDash", "-", "", ""},
                    ArgumentCase{"emptyArgument", "", "", ""}, ArgumentCase{"doubleEquals", "a==b", "", ""},
                    ArgumentCase{"twoEquals", "a=b=c", "", ""}, ArgumentCase{"caseKept", "REV=1", "REV", "1"},
                    ArgumentCase{"slashKept", "/rev=1", "/rev", "1"}, ArgumentCase{"help", "--help", "-help", ""}),
    [](const testing::TestParamInfo<ArgumentCase>& caseInfo) { return caseInfo.param.name; });

// Three arguments leave two entries, since the second "rev" replaces the first.
TEST(ProcessArgsOrderTest, LaterArgumentOfTheSameNameWins) {
    const SafeMap options = Util::processArgs({"rev=1", "server=a", "rev=2"});
    EXPECT_EQ(options.getStr("rev"), "2");
    EXPECT_EQ(options.getStr("server"), "a");
    EXPECT_EQ(options.size(), 2u);
}

TEST(ProcessArgsOrderTest, NoArgumentsGiveAnEmptyMap) { EXPECT_TRUE(Util::processArgs({}).isEmpty()); }

}  // namespace
}  // namespace rq7150
