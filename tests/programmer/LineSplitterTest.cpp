#include "programmer/LineSplitter.h"

#include <gtest/gtest.h>

namespace rq7150 {
namespace {

// Every way of cutting the input into two pieces gives the same lines.
std::vector<std::string> linesOf(const std::string& input, std::size_t cut) {
    std::vector<std::string> lines;
    const auto collect = [&](std::string line) { lines.push_back(std::move(line)); };
    LineSplitter splitter;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
    splitter.feed({bytes, cut}, collect);
    splitter.feed({bytes + cut, input.size() - cut}, collect);
    splitter.finish(collect);
    return lines;
}

TEST(LineSplitterTest, LineEndsInAnyPieces) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"\n", {""}},
        {"one", {"one"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\n", {"a", "b", "c"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\n\n\r\n", {"a", "", ""}},
        {"\r\n\r\n", {"", ""}},
        {"last\r", {"last"}},
    };
    for (const auto& [input, expected] : cases) {
        for (std::size_t cut = 0; cut <= input.size(); ++cut) {
            EXPECT_EQ(linesOf(input, cut), expected) << "input '" << input << "' cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace rq7150
