#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "update7150/StatusLine.h"
#include "update7150/Update7150.h"

namespace rq7150 {
namespace {

TEST(StatusLineTest, OkLineIsFixed) {
    EXPECT_EQ(StatusLine::ok(), R"({"status":"ok","maxStep":21,"currStep":21,"msg":""})");
}

TEST(StatusLineTest, RunningAndFailedLines) {
    EXPECT_EQ(StatusLine::running(5, "Writing firmware program 0"),
              R"({"status":"running","maxStep":21,"currStep":5,"msg":"Writing firmware program 0"})");
    EXPECT_EQ(StatusLine::failed(""), R"({"status":"failed","maxStep":21,"currStep":0,"msg":""})");
}

TEST(StatusLineTest, MessageIsEscapedIntoOneValidJsonLine) {
    // The blank after \x7f is needed: a hex escape takes in as many hex digits as follow, so the c
    // of "caf" would otherwise join it.
    const std::string message = "path 'C:\\Temp\\rq_1' \"quoted\"\nsecond\tline\x01\x1f\x7f caf\xC3\xA9/";
    const std::string line = StatusLine::failed(message);
    // A raw line break would split the status in two for a reader that takes one line at a time.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find(R"(\u0001\u001F)"), std::string::npos);
    const boost::json::value parsed = boost::json::parse(line);
    EXPECT_EQ(parsed.at("msg").as_string(), message);
    EXPECT_EQ(parsed.at("status").as_string(), "failed");
}

TEST(StatusLineTest, EachEventWritesStdoutThenStderr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Update7150::writeStatusRunning(5, "Writing firmware program 0");
    Update7150::writeStatusFailed("a \"b\"\nc");
    Update7150::writeStatusOk();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out,
              "{\"status\":\"running\",\"maxStep\":21,\"currStep\":5,\"msg\":\"Writing firmware program 0\"}\r\n"
              "{\"status\":\"failed\",\"maxStep\":21,\"currStep\":0,\"msg\":\"a \\\"b\\\"\\nc\"}\r\n"
              "{\"status\":\"ok\",\"maxStep\":21,\"currStep\":21,\"msg\":\"\"}\r\n");
    // The message is escaped only on stdout; on stderr its line break goes out as it is, so the
    // FAILED entry covers two lines.
    EXPECT_EQ(err,
              "Running step 5: Writing firmware program 0\r\n"
              "FAILED: a \"b\"\nc\r\n"
              "OK: Completed with no errors\r\n");
}

}  // namespace
}  // namespace rq7150
