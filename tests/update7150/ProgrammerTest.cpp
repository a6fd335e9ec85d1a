#include "update7150/Programmer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <system_error>

#include "common/IOFailure.h"
#include "update7150/AsyncStreamReader.h"
#include "update7150/StagingDirectory.h"
#include "TestEnvironment.h"

namespace rq7150 {
namespace {

using namespace std::chrono_literals;

// Two Intel HEX data records of 16 bytes each and the end record. The line ends belong to the
// content, as the written file is compared byte for byte.
const std::string validProgram =
    ":10010000214601360121470136007EFE09D2190140\r\n"
    ":100110002146017E17C20001FF5F16002148011928\r\n"
    ":00000001FF\r\n";

std::string contentOf(const std::filesystem::path& file) {
    std::string content(std::filesystem::file_size(file), '\0');
    std::ifstream(file, std::ios::binary).read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
}

// The staged stand-in programmer in a staging directory whose path holds blanks and quotes,
// its simulated device in a directory of the test's own.
class ProgrammerTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        // Windows file names cannot hold a double quote.
        const std::string rootName = "rq7150 programmer 'test ";
#else
        const std::string rootName = "rq7150 programmer 'test\" ";
#endif
        root_ = std::filesystem::temp_directory_path() / (rootName + std::to_string(std::random_device()()));
        std::filesystem::create_directories(root_);
        staging_.emplace(StagingDirectory::create(root_));
        stagingDir_ = staging_->path();
        environment_.set("RQ7150_DEVICE_DIR", (root_ / "device").string());
    }
    void TearDown() override {
        // Children of the test end on their own; their readers must be done before the cleanup.
        AsyncStreamReader::joinAll();
        staging_.reset();
        // A programmer left running may still work in its staging directory, which Windows will
        // not remove; what stays behind is only a scratch directory.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // The serial reading with its standard error captured.
    std::pair<std::optional<std::string>, std::string> readSerial(const ProgrammerSettings& settings = {}) {
        testing::internal::CaptureStderr();
        std::optional<std::string> serialNumber = Programmer::readSerialNumber(*staging_, settings);
        return {serialNumber, testing::internal::GetCapturedStderr()};
    }

    std::filesystem::path root_;
    std::optional<platform::PrivateDirectory> staging_;
    std::filesystem::path stagingDir_;
    test::TestEnvironment environment_;
};

TEST_F(ProgrammerTest, ReadsTheSerialNumberFromTheFirstLine) {
    environment_.set("RQ7150_SERIAL_OUTPUT", "  0X1234ABCD \t");
    environment_.set("RQ7150_DEV_BOARD", "1");
    testing::internal::CaptureStdout();
    const auto [serialNumber, errors] = readSerial();
    // The readers must be done before the capture below is taken, or the echoed line could be
    // missing.
    AsyncStreamReader::joinAll();
    EXPECT_EQ(serialNumber, "0X1234ABCD");
    EXPECT_EQ(errors, "");
    // The programmer's standard error is echoed on standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR> Looking for device on USB\r\n");
}

TEST_F(ProgrammerTest, RejectsEveryOtherFirstLine) {
    const std::string formatMessage = "Device did not output expected serial number format, output was: '";
    const std::string exitMessage = "Unable to get serial number of attached device, device exit code was ";
    struct Case {
        std::vector<std::pair<std::string, std::string>> knobs;
        std::string expectedErrors;
    };
    // The accepted form seen above is 0X followed by eight digits. A small x, seven digits and
    // nine digits all fail, and the message shows the line trimmed. The exit code is looked at
    // before the format: with exit code 3 even a well-formed serial number is rejected, and the
    // first line follows below the message, empty if there was none.
    const std::vector<Case> cases = {
        {{{"RQ7150_SERIAL_OUTPUT", "0x1234ABCD"}}, formatMessage + "0x1234ABCD'\r\n"},
        {{{"RQ7150_SERIAL_OUTPUT", "0X1234ABC"}}, formatMessage + "0X1234ABC'\r\n"},
        {{{"RQ7150_SERIAL_OUTPUT", " 0X1234ABCDE"}}, formatMessage + "0X1234ABCDE'\r\n"},
        {{{"RQ7150_SERIAL_OUTPUT_EMPTY", "1"}}, formatMessage + "'\r\n"},  // later lines are never looked at
        {{{"RQ7150_SERIAL_SILENT", "1"}}, formatMessage + "'\r\n"},
        {{{"RQ7150_SERIAL_SILENT", "1"}, {"RQ7150_SERIAL_EXIT", "2"}}, exitMessage + "2\r\n\r\n"},
        {{{"RQ7150_SERIAL_EXIT", "3"}}, exitMessage + "3\r\n0X1A2B3C4D\r\n"},
        {{{"RQ7150_UNPLUGGED", "1"}}, exitMessage + "2\r\n\r\n"},
    };
    for (const Case& serialCase : cases) {
        test::TestEnvironment knobs;
        for (const auto& [name, value] : serialCase.knobs) knobs.set(name, value);
        const auto [serialNumber, errors] = readSerial();
        EXPECT_EQ(serialNumber, std::nullopt) << serialCase.expectedErrors;
        EXPECT_EQ(errors, serialCase.expectedErrors);
    }
}

TEST_F(ProgrammerTest, MissingStagingDirectoryStartsNoChild) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to remove a staging directory that is held open";
#endif
    std::filesystem::remove_all(stagingDir_);
    const auto [serialNumber, errors] = readSerial();
    EXPECT_EQ(serialNumber, std::nullopt);
    EXPECT_EQ(errors, "Temp directory path '" + stagingDir_.string() + "' not found.\r\n");
    EXPECT_FALSE(std::filesystem::exists(root_ / "device" / "serial-readings.txt"));
}

TEST_F(ProgrammerTest, SerialReadingGivesUpOnAProgrammerThatDoesNotEnd) {
    environment_.set("RQ7150_SERIAL_DELAY_MS", "1500");
    ProgrammerSettings settings;
    // The child sleeps 1500 ms, well past this limit. The message gives whole seconds, so 200 ms
    // appears as 0.
    settings.serialReadingLimit = 200ms;
    const auto [serialNumber, errors] = readSerial(settings);
    EXPECT_EQ(serialNumber, std::nullopt);
    EXPECT_EQ(errors, "Unable to get serial number of attached device, device did not finish within 0 seconds\r\n");
}

TEST_F(ProgrammerTest, WritesTheProgramIntoItsLocation) {
    EXPECT_EQ(Programmer::writeProgram(*staging_, 7, validProgram), 0);
    EXPECT_EQ(contentOf(root_ / "device" / "program-07.hex"), validProgram);
    EXPECT_FALSE(std::filesystem::exists(root_ / "device" / "program-06.hex"));
}

TEST_F(ProgrammerTest, ReportsTheProgrammersExitStatus) {
    environment_.set("RQ7150_PROGRAM_EXIT", "3:-1,4:6");
#ifdef _WIN32
    // Windows keeps all 32 bits of an exit code.
    EXPECT_EQ(Programmer::writeProgram(*staging_, 3, validProgram), -1);
#else
    // POSIX keeps the low 8 bits.
    EXPECT_EQ(Programmer::writeProgram(*staging_, 3, validProgram), 255);
#endif
    EXPECT_EQ(Programmer::writeProgram(*staging_, 4, validProgram), 6);
    EXPECT_EQ(Programmer::writeProgram(*staging_, 5, ":00000001FE\n"), 3);  // bad checksum
    EXPECT_EQ(Programmer::writeProgram(*staging_, 16, validProgram), 2);
}

TEST_F(ProgrammerTest, EchoesTheProgrammersLinesWithDevice) {
    environment_.set("RQ7150_DEV_BOARD", "1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Programmer::writeProgram(*staging_, 0, validProgram), 0);
    AsyncStreamReader::joinAll();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("DEVICE> Writing program to device, device done\r\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("dev board"), std::string::npos);
}

TEST_F(ProgrammerTest, ChildThatFillsItsOutputPipeBeforeReadingGetsItsInput) {
    environment_.set("RQ7150_PROGRAM_CHATTER", "*:5000");  // about 150 KB before reading
    testing::internal::CaptureStdout();
    EXPECT_EQ(Programmer::writeProgram(*staging_, 1, validProgram), 0);
    AsyncStreamReader::joinAll();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DEVICE> Preparing program 1, step 4999\r\n"),
              std::string::npos);
}

TEST_F(ProgrammerTest, ChildThatEndsWithoutReadingIsAFailure) {
    environment_.set("RQ7150_PROGRAM_NO_READ", "2");
    EXPECT_THROW(Programmer::writeProgram(*staging_, 2, std::string(1024 * 1024, ':')), IOFailure);
}

TEST_F(ProgrammerTest, SlowProgrammerGivesNoneAndIsLeftRunning) {
    environment_.set("RQ7150_PROGRAM_DELAY_AFTER_MS", "9:1200");
    ProgrammerSettings settings;
    settings.programWriteLimit = 300ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Programmer::writeProgram(*staging_, 9, validProgram, settings), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
    // Not stopped: it still ends normally and keeps what it wrote.
    for (int tries = 0; tries < 300 && !std::filesystem::exists(root_ / "device" / "program-09.hex"); ++tries) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(std::filesystem::exists(root_ / "device" / "program-09.hex"));
}

TEST_F(ProgrammerTest, MissingProgrammerIsAnIOFailure) {
    ProgrammerSettings settings;
    settings.programPath = stagingDir_ / "Missing.exe";
    EXPECT_THROW(Programmer::readSerialNumber(*staging_, settings), IOFailure);
    EXPECT_THROW(Programmer::writeProgram(*staging_, 0, validProgram, settings), IOFailure);
}

TEST_F(ProgrammerTest, StagingDirectoryPutInPlaceOfOursIsAnIOFailure) {
    EXPECT_EQ(readSerial().first, "0X1A2B3C4D");
    const std::filesystem::path aside = stagingDir_.string() + " aside";
    std::error_code error;
    std::filesystem::rename(stagingDir_, aside, error);
#ifdef _WIN32
    // Held open, it cannot be moved at all: the next run is the staged programmer's.
    EXPECT_TRUE(error);
    EXPECT_EQ(readSerial().first, "0X1A2B3C4D");
#else
    // Another directory in its place, with a programmer that would run.
    ASSERT_FALSE(error) << error.message();
    std::filesystem::create_directory(stagingDir_);
    std::filesystem::permissions(stagingDir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    for (const char* name : {"FXCoreCmdAsm.exe", "HidSharp.dll"}) std::filesystem::copy_file(aside / name, stagingDir_ / name);
    EXPECT_THROW(Programmer::readSerialNumber(*staging_), IOFailure);
    EXPECT_THROW(Programmer::writeProgram(*staging_, 0, validProgram), IOFailure);
    EXPECT_EQ(contentOf(root_ / "device" / "serial-readings.txt"), "1\n");  // the substitute never ran
    EXPECT_FALSE(std::filesystem::exists(root_ / "device" / "program-00.hex"));
#endif
}

// Children that misbehave in ways the stand-in does not: nothing may crash or hang.
class MisbehavingChildTest : public ProgrammerTest {
protected:
    // Puts the scripted child in the programmer's place. It gets the programmer's usual arguments,
    // so its script has to come from the environment.
    ProgrammerSettings childSettings() const {
        ProgrammerSettings settings;
        settings.programPath = RQ7150_TEST_CHILD;
        settings.serialOutputReaderWait = 2s;
        settings.programWriteLimit = 5s;
        return settings;
    }
};

TEST_F(MisbehavingChildTest, SurvivesOutputWithoutLineEndsInvalidTextAndEarlyClosedPipes) {
    const std::string formatMessage = "Device did not output expected serial number format, output was: '";
    // A child that closes its output early and exits with 0 has an empty first line. In the
    // invalid text each of the bytes FF, FE and C3 becomes one question mark. The long line is 70
    // blocks of 4096 characters. A child ended by signal 9 is reported as 128 + 9 = 137.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"close-early 100", formatMessage + "'\r\n"},
        {"bad-utf8", formatMessage + "a??b?'\r\n"},
        {"long-line 286720", formatMessage + std::string(286720, 'y') + "'\r\n"},
#ifndef _WIN32  // Windows has no signals that end a process
        {"signal 9", "Unable to get serial number of attached device, device exit code was 137\r\n\r\n"},
#endif
    };
    for (const auto& [mode, expectedErrors] : cases) {
        test::TestEnvironment script;
        script.set("RQ7150_TEST_CHILD_MODE", mode);
        testing::internal::CaptureStdout();
        const auto [serialNumber, errors] = readSerial(childSettings());
        AsyncStreamReader::joinAll();
        // The text is not needed, but the call ends the capture, and the next case could not start
        // one otherwise.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(serialNumber, std::nullopt) << mode;
        // Compared as a condition and cut to 200 characters, so that a mismatch does not print the
        // whole long line.
        EXPECT_TRUE(errors == expectedErrors) << mode << ": " << errors.substr(0, 200);
    }
}

TEST_F(MisbehavingChildTest, EchoesALongLineWhole) {
    environment_.set("RQ7150_TEST_CHILD_MODE", "long-line 2048000");  // 500 blocks of 4096
    testing::internal::CaptureStdout();
    EXPECT_EQ(Programmer::writeProgram(*staging_, 0, validProgram, childSettings()), 0);
    AsyncStreamReader::joinAll();
    EXPECT_TRUE(testing::internal::GetCapturedStdout() == "DEVICE> " + std::string(2048000, 'y') + "\r\n");
}

}  // namespace
}  // namespace rq7150
