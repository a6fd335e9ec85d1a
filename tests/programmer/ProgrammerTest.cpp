#include "programmer/Programmer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <system_error>
#include <thread>

#include "common/IOFailure.h"
#include "programmer/AsyncStreamReader.h"
#include "programmer/StagingDirectory.h"
#include "support/TestEnvironment.h"

namespace rq7150 {
namespace {

using namespace std::chrono_literals;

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
    AsyncStreamReader::joinAll();
    EXPECT_EQ(serialNumber, "0X1234ABCD");
    EXPECT_EQ(errors, "");
    // The programmer's standard error is echoed on standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR> Looking for device on USB\r\n");
}

// The first line is read as UTF-8 text and its characters are counted; bytes that are not
// UTF-8 count as one U+FFFD each, which standard error shows as "?" (code page 437, like "é"
// as 0x82). The stand-in writes lines with other bytes than ASCII from hexadecimal, which
// every system's environment carries alike.
TEST_F(ProgrammerTest, FirstLineDecidesTheSerialNumber) {
    const std::string formatMessage = "Device did not output expected serial number format, output was: '";
    const std::string exitMessage = "Unable to get serial number of attached device, device exit code was ";
    struct Case {
        std::vector<std::pair<std::string, std::string>> knobs;
        std::optional<std::string> serialNumber;
        std::string expectedErrors;
    };
    const std::vector<Case> cases = {
        {{{"RQ7150_SERIAL_OUTPUT", "  0X1234ABCD \t"}}, "0X1234ABCD", ""},
        // "0X1234567" and the byte 0xFF: ten characters, the last one U+FFFD.
        {{{"RQ7150_SERIAL_OUTPUT_HEX", "305831323334353637FF"}}, "0X1234567\xEF\xBF\xBD", ""},
        {{{"RQ7150_SERIAL_OUTPUT_HEX", "3058313233343536FF"}}, std::nullopt, formatMessage + "0X123456?'\r\n"},
        // "0X1A2B3C4é": ten characters in eleven bytes.
        {{{"RQ7150_SERIAL_OUTPUT_HEX", "305831413242334334C3A9"}}, "0X1A2B3C4\xC3\xA9", ""},
        // "0X1A2B3Cé": nine characters in ten bytes.
        {{{"RQ7150_SERIAL_OUTPUT_HEX", "3058314132423343C3A9"}}, std::nullopt, formatMessage + "0X1A2B3C\x82'\r\n"},
        {{{"RQ7150_SERIAL_OUTPUT", "0x1234ABCD"}}, std::nullopt, formatMessage + "0x1234ABCD'\r\n"},
        {{{"RQ7150_SERIAL_OUTPUT", "0X1234ABC"}}, std::nullopt, formatMessage + "0X1234ABC'\r\n"},
        {{{"RQ7150_SERIAL_OUTPUT", " 0X1234ABCDE"}}, std::nullopt, formatMessage + "0X1234ABCDE'\r\n"},
        // Later lines are never looked at.
        {{{"RQ7150_SERIAL_OUTPUT_EMPTY", "1"}}, std::nullopt, formatMessage + "'\r\n"},
        {{{"RQ7150_SERIAL_SILENT", "1"}}, std::nullopt, formatMessage + "'\r\n"},
        {{{"RQ7150_SERIAL_SILENT", "1"}, {"RQ7150_SERIAL_EXIT", "2"}}, std::nullopt, exitMessage + "2\r\n\r\n"},
        {{{"RQ7150_SERIAL_EXIT", "3"}}, std::nullopt, exitMessage + "3\r\n0X1A2B3C4D\r\n"},
        {{{"RQ7150_UNPLUGGED", "1"}}, std::nullopt, exitMessage + "2\r\n\r\n"},
    };
    for (const Case& serialCase : cases) {
        test::TestEnvironment knobs;
        for (const auto& [name, value] : serialCase.knobs) knobs.set(name, value);
        const auto [serialNumber, errors] = readSerial();
        EXPECT_EQ(serialNumber, serialCase.serialNumber) << serialCase.knobs.front().second;
        EXPECT_EQ(errors, serialCase.expectedErrors) << serialCase.knobs.front().second;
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

// A valid program of exactly the given size (at least 12 bytes): data records, the end-of-file
// record, then blank lines.
std::string programOfSize(std::size_t size) {
    const std::string record = ":10010000214601360121470136007EFE09D2190140\n";
    const std::string endRecord = ":00000001FF\n";
    std::string program;
    program.reserve(size);
    while (program.size() + record.size() + endRecord.size() <= size) program += record;
    program += endRecord;
    program.append(size - program.size(), '\n');
    return program;
}

// The outcome of one write as text, to compare and to show. Wine's CreateProcess now and then
// fails with "Internal error" when many processes start at once, which Windows does not do; a
// programmer that never started says nothing about the write, so that run is made again.
std::string outcomeOf(const platform::PrivateDirectory& stagingDir, std::int32_t location,
                      const std::string& programText) {
    constexpr int attempts = 3;
    std::string outcome;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        try {
            const std::optional<std::int32_t> status = Programmer::writeProgram(stagingDir, location, programText);
            return status ? "status " + std::to_string(*status) : "none";
        } catch (const IOFailure& failure) {
            outcome = "IOFailure: " + failure.message().value_or("");
            if (!outcome.starts_with("IOFailure: Unable to start program")) return outcome;
        }
    }
    return outcome;
}

// However quickly the programmer ends and whatever the text's size, against the pipe's 64 KiB:
// a programmer that ended before taking the whole text gives its status unless that is 0,
// which cannot mean a written program; one that read everything gives its status. Each row
// runs many times, to show that no race decides it.
TEST_F(ProgrammerTest, OutcomeOfAWriteIsTheSameEveryTime) {
    constexpr int runsPerRow = 50;
    constexpr std::size_t workers = 10;
    const std::string notTaken = "IOFailure: Programmer ended without reading its whole input";
    enum class Ending { AtOnce, AfterDelay, AfterHalf, AfterAll };
    const std::vector<std::pair<Ending, const char*>> endings = {{Ending::AtOnce, "at once"},
                                                                 {Ending::AfterDelay, "after a delay"},
                                                                 {Ending::AfterHalf, "after half"},
                                                                 {Ending::AfterAll, "after all"}};
    // 2^32 - 1 where the system keeps 32 bits of an exit code; POSIX keeps the low 8.
#ifdef _WIN32
    const std::pair<std::string, std::string> allOnes = {"-1", "status -1"};
#else
    const std::pair<std::string, std::string> allOnes = {"-1", "status 255"};
#endif
    // The programmer's own lines are not wanted; the mismatches are told after the capture.
    testing::internal::CaptureStdout();
    std::string mismatches;
    for (const std::size_t size :
         {std::size_t{100}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537}, std::size_t{1024 * 1024}}) {
        const std::string programText = programOfSize(size);
        for (const auto& [ending, endingName] : endings) {
            std::vector<std::pair<std::string, std::string>> statuses = {
                {"0", ending == Ending::AfterAll ? "status 0" : notTaken}, {"2", "status 2"}, {"3", "status 3"}};
            if (ending == Ending::AfterAll) statuses.push_back(allOnes);
            for (const auto& [status, expected] : statuses) {
                test::TestEnvironment knobs;
                knobs.set("RQ7150_PROGRAM_EXIT", "*:" + status);
                if (ending == Ending::AtOnce || ending == Ending::AfterDelay) knobs.set("RQ7150_PROGRAM_NO_READ", "*");
                if (ending == Ending::AfterDelay) knobs.set("RQ7150_PROGRAM_DELAY_BEFORE_MS", "*:5");
                if (ending == Ending::AfterHalf) {
                    knobs.set("RQ7150_PROGRAM_READ_LIMIT", "*:" + std::to_string(size / 2));
                }
                // Several children at a time, each thread on a program location of its own:
                // quicker, and a busier machine, which is where a race would show.
                std::vector<std::vector<std::string>> outcomes(workers);
                std::vector<std::thread> threads;
                for (std::size_t worker = 0; worker < workers; ++worker) {
                    threads.emplace_back([&, worker] {
                        for (int run = 0; run < runsPerRow / static_cast<int>(workers); ++run) {
                            outcomes[worker].push_back(
                                outcomeOf(*staging_, static_cast<std::int32_t>(worker), programText));
                        }
                    });
                }
                for (std::thread& thread : threads) thread.join();
                std::map<std::string, int> otherOutcomes;
                for (const std::vector<std::string>& workerOutcomes : outcomes) {
                    for (const std::string& outcome : workerOutcomes) {
                        if (outcome != expected) ++otherOutcomes[outcome];
                    }
                }
                for (const auto& [outcome, count] : otherOutcomes) {
                    mismatches += std::to_string(size) + " bytes, ending " + endingName + " with status " + status +
                                  ": " + std::to_string(count) + " times " + outcome + "\n";
                }
            }
        }
    }
    AsyncStreamReader::joinAll();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mismatches, "");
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
    std::filesystem::permissions(stagingDir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    for (const char* name : {"FXCoreCmdAsm.exe", "HidSharp.dll"})
        std::filesystem::copy_file(aside / name, stagingDir_ / name);
    EXPECT_THROW(Programmer::readSerialNumber(*staging_), IOFailure);
    EXPECT_THROW(Programmer::writeProgram(*staging_, 0, validProgram), IOFailure);
    EXPECT_EQ(contentOf(root_ / "device" / "serial-readings.txt"), "1\n");  // the substitute never ran
    EXPECT_FALSE(std::filesystem::exists(root_ / "device" / "program-00.hex"));
#endif
}

// Children that misbehave in ways the stand-in does not: nothing may crash or hang.
class MisbehavingChildTest : public ProgrammerTest {
protected:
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
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(serialNumber, std::nullopt) << mode;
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
