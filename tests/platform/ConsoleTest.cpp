/*
 * Captures the standard streams to check the bytes Console::writeLine sends, and that lines from
 * several threads stay whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Console.h"

namespace rq7150::platform {
namespace {

TEST(ConsoleTest, LinesEndInCrLfAndAreEncoded) {
    testing::internal::CaptureStdout();
    // The two bytes of é become the single byte 82, and the euro sign, which the code page lacks,
    // becomes a question mark.
    Console::writeLine(ConsoleStream::Out, "caf\xC3\xA9 \xE2\x82\xAC");
    Console::writeLine(ConsoleStream::Out, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "caf\x82 ?\r\n\r\n");
}

TEST(ConsoleTest, ConcurrentWritersNeverMixInsideALine) {
    testing::internal::CaptureStderr();
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([writer] {
            // One letter for each writer, so a line that mixes two writers cannot match a run of
            // its own first letter below.
            const std::string line(2000, static_cast<char>('a' + writer));
            for (int count = 0; count < 50; ++count) Console::writeLine(ConsoleStream::Err, line);
        });
    }
    for (auto& writer : writers) writer.join();
    const std::string captured = testing::internal::GetCapturedStderr();

    std::size_t lines = 0;
    for (std::size_t start = 0; start < captured.size(); ++lines) {
        const std::size_t end = captured.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = captured.substr(start, end - start);
        ASSERT_EQ(line, std::string(2000, line.front()));
        start = end + 2;
    }
    // 4 writers with 50 lines each; a lost line would show only here.
    EXPECT_EQ(lines, 200u);
}

}  // namespace
}  // namespace rq7150::platform
