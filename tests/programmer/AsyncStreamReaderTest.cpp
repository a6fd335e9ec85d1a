#include "programmer/AsyncStreamReader.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Pipe.h"

namespace rq7150 {
namespace {

using namespace std::chrono_literals;

struct ReaderOnPipe {
    explicit ReaderOnPipe(AsyncStreamReader::Mode mode, const std::string& label = "DEVICE") {
        platform::Pipe pipe = platform::Pipe::create();
        writer = std::move(pipe.writeEnd);
        reader = AsyncStreamReader::start(std::make_shared<platform::InputPipe>(std::move(pipe.readEnd)), label, mode);
    }
    platform::OutputPipe writer{-1};
    std::shared_ptr<AsyncStreamReader> reader;
};

TEST(AsyncStreamReaderTest, CollectsLinesAsTheyArriveAndEndsWithTheStream) {
    ReaderOnPipe pipe(AsyncStreamReader::Mode::Collect);
    pipe.writer.write("0X1234ABCD\r");
    for (int tries = 0; tries < 500 && !pipe.reader->firstLine(); ++tries) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pipe.reader->firstLine(), "0X1234ABCD");
    EXPECT_FALSE(pipe.reader->waitForEnd(50ms));
    // The LF completes the CR LF that the earlier write began: no extra empty line.
    // Lines are collected as text: a malformed byte is U+FFFD, "é" stays.
    pipe.writer.write("\nthe dev board\n\nl\xC3\xA9st \xFF");
    pipe.writer.close();
    EXPECT_TRUE(pipe.reader->waitForEnd(5s));
    EXPECT_EQ(pipe.reader->lines(),
              (std::vector<std::string>{"0X1234ABCD", "the device", "", "l\xC3\xA9st \xEF\xBF\xBD"}));
}

TEST(AsyncStreamReaderTest, EchoesEachLineBehindItsLabel) {
    ReaderOnPipe pipe(AsyncStreamReader::Mode::Echo);
    testing::internal::CaptureStdout();
    pipe.writer.write("dev board and dev board\nDev board, dev  board, dev boar\n\nbad \xff\xc3 bytes\n");
    pipe.writer.close();
    ASSERT_TRUE(pipe.reader->waitForEnd(5s));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DEVICE> device and device\r\n"
              "DEVICE> Dev board, dev  board, dev boar\r\n"
              "DEVICE> \r\n"
              "DEVICE> bad ?? bytes\r\n");
    EXPECT_TRUE(pipe.reader->lines().empty());
}

TEST(AsyncStreamReaderTest, JoinAllWaitsForEveryReader) {
    ReaderOnPipe first(AsyncStreamReader::Mode::Collect);
    ReaderOnPipe second(AsyncStreamReader::Mode::Collect);
    std::thread closer([&] {
        std::this_thread::sleep_for(100ms);
        first.writer.write("a");
        first.writer.close();
        second.writer.close();
    });
    AsyncStreamReader::joinAll();
    EXPECT_TRUE(first.reader->waitForEnd(0ms));
    EXPECT_TRUE(second.reader->waitForEnd(0ms));
    EXPECT_EQ(first.reader->lines(), std::vector<std::string>{"a"});
    closer.join();
}

}  // namespace
}  // namespace rq7150
