#include "platform/Process.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fstream>
#include <memory>
#include <random>
#include <system_error>
#include <thread>

#include "common/IOFailure.h"

namespace rq7150::platform {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path testChild = RQ7150_TEST_CHILD;

std::string readAll(InputPipe& pipe) {
    std::string text;
    std::array<std::uint8_t, 4096> buffer;
    for (std::size_t count; (count = pipe.read(buffer)) > 0;) text.append(buffer.begin(), buffer.begin() + count);
    return text;
}

#ifdef _WIN32
// Windows file names cannot hold a double quote; the arguments below still do.
constexpr const char* scratchName = "rq7150 process test 'x ";
// Windows starts a program file only by its full name, extension included.
constexpr const char* programSuffix = ".exe";
#else
constexpr const char* scratchName = "rq7150 process test 'x\" ";
constexpr const char* programSuffix = "";
#endif

// A scratch directory whose name holds a blank and quotes, and the children of the test.
class ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        scratch_ = std::filesystem::temp_directory_path() / (scratchName + std::to_string(std::random_device()()));
        std::filesystem::create_directories(scratch_);
    }
    void TearDown() override {
        // A test that stopped early, at a failed assertion, leaves none of its children behind.
        for (const auto& child : children_) child->terminate();
        // A child left running may still work in the directory, which Windows will not remove;
        // what stays behind is only a scratch directory.
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // A child in the scratch directory, ended when the test ends.
    Process& start(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
        return *children_.emplace_back(std::make_unique<Process>(program, arguments, scratch_));
    }

    std::filesystem::path scratch_;
    std::vector<std::unique_ptr<Process>> children_;
};

TEST_F(ProcessTest, ArgumentsAndPathsReachTheChildUnchanged) {
    const std::filesystem::path program = scratch_ / (std::string("child with blank") + programSuffix);
    std::filesystem::copy_file(testChild, program);
    const std::vector<std::string> arguments = {"args", "two words", "", "quote \" and '", "$HOME;|&*", "-y"};
    Process& child = start(program, arguments);
    child.input().close();
    std::string output = readAll(*child.output());
#ifdef _WIN32
    // The child writes in text mode: its line ends arrive as CR LF.
    for (std::size_t at; (at = output.find("\r\n")) != std::string::npos;) output.erase(at, 1);
#endif
    std::string expected = scratch_.string() + "\n";
    for (const std::string& argument : arguments) expected += "[" + argument + "]\n";
    EXPECT_EQ(output, expected);
    EXPECT_EQ(child.waitForExit(), 0);
}

TEST_F(ProcessTest, ExitStatusIsKeptAndSignalsReadAs128Plus) {
    const std::vector<std::pair<std::vector<std::string>, std::int32_t>> cases = {
        {{"exit", "0"}, 0},
        {{"exit", "3"}, 3},
        {{"exit", "255"}, 255},
#ifdef _WIN32
        // Exit codes are 32 bits wide; from 2^31 on they read as negative numbers.
        {{"exit", "-2"}, -2},
#else
        {{"signal", std::to_string(SIGTERM)}, 128 + SIGTERM},
#endif
    };
    for (const auto& [arguments, expected] : cases) {
        Process& child = start(testChild, arguments);
        child.input().close();
        EXPECT_EQ(child.waitForExit(5s), expected) << arguments[0] << " " << arguments[1];
        // A second wait gives the same status: it is never lost.
        EXPECT_EQ(child.waitForExit(), expected);
    }
}

TEST_F(ProcessTest, FailureToStartIsAnIOFailure) {
    const std::filesystem::path notRunnable = scratch_ / "plain file";
    std::ofstream(notRunnable) << "not a program\n";
    EXPECT_THROW(Process(scratch_ / "missing", {}, scratch_), IOFailure);
    EXPECT_THROW(Process(notRunnable, {}, scratch_), IOFailure);
    EXPECT_THROW(Process(testChild, {"exit", "0"}, scratch_ / "no such dir"), IOFailure);
}

TEST_F(ProcessTest, TimedWaitGivesNoneWhileRunningAndTheStatusLater) {
    Process& child = start(testChild, {"read-then-sleep", "0"});
    EXPECT_EQ(child.waitForExit(100ms), std::nullopt);
    child.input().close();
    EXPECT_EQ(child.waitForExit(5s), 0);
}

TEST_F(ProcessTest, LargeInputAndOutputFlowThrough) {
    Process& child = start(testChild, {"cat"});
    std::string output;
    std::thread reader([&] { output = readAll(*child.output()); });
    std::string input;
    for (int line = 0; input.size() < 1024 * 1024; ++line) input += "line " + std::to_string(line) + "\r\n";
    EXPECT_TRUE(child.input().write(input));
    child.input().close();
    reader.join();
    EXPECT_EQ(output, input);
    EXPECT_EQ(child.waitForExit(), 0);
}

TEST_F(ProcessTest, InputOfAChildThatEndedWithoutReadingItIsNotTaken) {
    // A text that fits the pipe and one that does not: neither write fails or hangs.
    for (const std::size_t size : {std::size_t{100}, std::size_t{1024 * 1024}}) {
        Process& child = start(testChild, {"exit", "0"});
        EXPECT_EQ(child.waitForExit(5s), 0);
        EXPECT_TRUE(child.writeInput(std::string(size, 'x'), std::chrono::steady_clock::now() + 5s)) << size;
        EXPECT_FALSE(child.tookWholeInput()) << size;
    }
    Process& reader = start(testChild, {"read-then-sleep", "0"});
    EXPECT_TRUE(reader.writeInput(std::string(1024 * 1024, 'x'), std::chrono::steady_clock::now() + 5s));
    EXPECT_EQ(reader.waitForExit(5s), 0);
    EXPECT_TRUE(reader.tookWholeInput());
}

TEST_F(ProcessTest, WriteStopsAtItsDeadlineWhenTheChildDoesNotRead) {
    Process& child = start(testChild, {"sleep", "800"});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(child.writeInput(std::string(1024 * 1024, 'x'), started + 200ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 700ms);
    EXPECT_EQ(child.waitForExit(5s), 0);
}

TEST_F(ProcessTest, NoChildInheritsAnotherChildsPipe) {
    // The first child's output ends when it does, even while a second child started after it
    // is still running; a leaked pipe end would hold the stream open until the second ends.
    Process& first = start(testChild, {"sleep", "100"});
    Process& second = start(testChild, {"cat"});
    first.input().close();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(readAll(*first.output()), "");
    EXPECT_EQ(readAll(*first.errorOutput()), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(first.waitForExit(), 0);
    second.input().close();
    EXPECT_EQ(second.waitForExit(5s), 0);
}

#ifndef _WIN32
// The updater ignores SIGPIPE for itself; a programmer must still die of a closed pipe as usual.
TEST_F(ProcessTest, ChildStartsWithSigpipeAtItsDefault) {
    // This process ignores it, as the updater does (the test's main sets it up so).
    ASSERT_TRUE(std::signal(SIGPIPE, SIG_IGN) == SIG_IGN);
    Process& child = start(testChild, {"sigpipe"});
    child.input().close();
    EXPECT_EQ(readAll(*child.output()), "default\n");
    EXPECT_EQ(child.waitForExit(5s), 0);
}
#endif

TEST_F(ProcessTest, DestroyingTheObjectLeavesTheChildRunning) {
    const std::filesystem::path marker = scratch_ / "marker";
    { Process child(testChild, {"touch-later", marker.string(), "300"}, scratch_); }
    for (int tries = 0; tries < 500 && !std::filesystem::exists(marker); ++tries) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace rq7150::platform
