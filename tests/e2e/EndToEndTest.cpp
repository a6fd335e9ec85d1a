#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "E2eHarness.h"

namespace rq7150::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* startLine = "Quorvane RQ7150 firmware updater started, updater version 0.3";
constexpr const char* defaultSerial = "0X1A2B3C4D";

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string str(const boost::json::value& value) { return std::string(value.as_string()); }

// A package document for --payload: the echo placeholders, 16 program names and their texts,
// each of which a case may change.
struct Payload {
    std::vector<std::string> programOrder;
    std::map<std::string, std::string> programs;
    std::string extraMembers;

    Payload() {
        for (int position = 0; position < 16; ++position) {
            std::string name = "p";
            name += std::to_string(position);
            programOrder.push_back(boost::json::serialize(boost::json::value(name)));
            programs[name] = hexProgram(position);
        }
    }

    std::string json() const {
        std::string text = R"({"eyeCatcher":"{{eyeCatcher}}","moduleSerialNum":"{{moduleSerialNum}}",)"
                           R"("timestamp":"{{timestamp}}","firmwareRev":"{{firmwareRev}}",)" + extraMembers +
                           R"("pgmOrder":[)";
        for (std::size_t index = 0; index < programOrder.size(); ++index) {
            if (index > 0) text += ',';
            text += programOrder[index];
        }
        text += R"(],"fileList":{)";
        bool first = true;
        for (const auto& [name, program] : programs) {
            if (!first) text += ',';
            text += boost::json::serialize(boost::json::value(name)) + ":" + boost::json::serialize(boost::json::value(program));
            first = false;
        }
        return text + "}}";
    }
};

TEST(EndToEndTest, SuccessfulRunWritesSixteenProgramsAndRegisters) {
    const CaseDirectory caseDir("success");
    fs::create_directories(caseDir.path() / "programs");
    std::vector<std::string> programTexts;
    for (int position = 0; position < 16; ++position) {
        programTexts.push_back(hexProgram(100 + position));
        // Name order is list order: a..p.
        caseDir.write("programs/" + std::string(1, static_cast<char>('a' + position)) + ".hex", programTexts.back());
    }
    const LocalService service(caseDir, {"--programs", (caseDir.path() / "programs").string(), "--firmware-rev", "2.5.1"});

    const UpdaterRun run = runUpdater(caseDir, {"server=" + service.address()}, {{"RQ7150_DEV_BOARD", "1"}});

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.allLinesEndInCrLf());
    const std::vector<boost::json::object> status = run.statusLines();
    ASSERT_EQ(status.size(), 22u) << run.out;
    for (int step = 1; step <= 21; ++step) {
        const auto& line = status[static_cast<std::size_t>(step - 1)];
        EXPECT_EQ(str(line.at("status")), "running");
        EXPECT_EQ(line.at("currStep").as_int64(), step);
        EXPECT_EQ(line.at("maxStep").as_int64(), 21);
    }
    EXPECT_EQ(str(status[4].at("msg")), "Writing firmware program 0");
    EXPECT_EQ(str(status[19].at("msg")), "Writing firmware program 15");
    EXPECT_EQ(run.outLines().back(), R"({"status":"ok","maxStep":21,"currStep":21,"msg":""})");

    // The programmer's "dev board" lines are echoed behind the label, reading "device".
    bool sawDeviceLine = false;
    for (const std::string& line : run.outLines()) {
        if (!line.starts_with("{")) {
            EXPECT_TRUE(line.starts_with("DEVICE> ") || line.starts_with("ERR> ")) << line;
            EXPECT_EQ(line.find("dev board"), std::string::npos) << line;
            sawDeviceLine |= line.find("device") != std::string::npos;
        }
    }
    EXPECT_TRUE(sawDeviceLine);

    const std::vector<std::string> errLines = run.errLines();
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.front(), startLine);
    EXPECT_NE(std::find(errLines.begin(), errLines.end(), "Updating firmware to version '2.5.1'"), errLines.end());
    EXPECT_NE(std::find(errLines.begin(), errLines.end(), "Running step 21: Updating registration"), errLines.end());
    EXPECT_EQ(errLines[errLines.size() - 2], "OK: Completed with no errors");
    EXPECT_EQ(errLines.back(), "RQ7150 firmware update completed with no errors.");

    for (int position = 0; position < 16; ++position) {
        char name[32];
        std::snprintf(name, sizeof name, "program-%02d.hex", position);
        EXPECT_EQ(fileText(caseDir.deviceDir() / name), programTexts[static_cast<std::size_t>(position)]) << name;
    }

    const auto reports = service.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(boost::json::serialize(reports[0].at("status")), "\"complete\"");
    EXPECT_EQ(str(reports[0].at("sn")), defaultSerial);
    EXPECT_EQ(str(reports[0].at("firmwarever")), "2.5.1");
    EXPECT_EQ(str(reports[0].at("writeRecord")), "true");
    EXPECT_EQ(str(reports[0].at("product")), "RQ7150");

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(str(requests[0].at("requestedFirmwareRev")), "latest");
    EXPECT_EQ(str(requests[0].at("updaterCodeRev")), "0.3");
}

// A programmer that writes more than a pipe holds before it reads its input must still get it:
// the updater reads the programmer's output while it writes the program.
TEST(EndToEndTest, ProgrammerThatWritesBeforeReadingGetsItsProgram) {
    const CaseDirectory caseDir("chatter");
    const LocalService service(caseDir, {"--program-bytes", "16"});

    const UpdaterRun run = runUpdater(caseDir, {"server=" + service.address()}, {{"RQ7150_PROGRAM_CHATTER", "5:5000"}});

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.allLinesEndInCrLf());
    const std::vector<std::string> lines = run.outLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DEVICE> Preparing program 5, step 4999"), lines.end());
    EXPECT_TRUE(fs::exists(caseDir.deviceDir() / "program-05.hex"));
    EXPECT_TRUE(fs::exists(caseDir.deviceDir() / "program-15.hex"));
}

// One row of the exit-status table as seen from outside.
struct ReportExpectation {
    std::string statusPrefix;
    std::optional<std::string> serialNumber;  // none: JSON null
    std::string firmwareVersion;
    std::string writeRecord;
};

struct FailureCase {
    std::string name;
    std::vector<std::string> serviceArgs;
    std::map<std::string, std::string> environment;
    std::vector<std::string> extraArgs;  // after server=<the local service>
    std::optional<std::string> server;   // another server option instead
    std::optional<Payload> payload;
    int exitStatus;
    std::string failedMessagePrefix;
    int lastRunningStep;
    std::vector<ReportExpectation> reports;
    int programsWritten = 0;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& failure) { return out << failure.name; }

const std::string serial = defaultSerial;

Payload payloadWith(void (*change)(Payload&)) {
    Payload payload;
    change(payload);
    return payload;
}

std::vector<FailureCase> failureCases() {
    const std::string fetchFailed = "Failed to fetch the update package (RequestFailure:IOFailure: ";
    return {
        {"firstSerialMissing", {}, {{"RQ7150_UNPLUGGED", "1"}}, {}, {}, {}, 4,
         "Unable to get serial number from attached device", 1,
         {{"earlyfail Did not get attached device serial number. exeDir = '", std::nullopt, "", "true"}}},
        {"firstSerialMalformed", {}, {{"RQ7150_SERIAL", "0x1A2B3C4D"}}, {}, {}, {}, 4,
         "Unable to get serial number from attached device", 1,
         {{"earlyfail Did not get attached device serial number. exeDir = '", std::nullopt, "", "true"}}},
        {"unknownHost", {}, {}, {}, "server=updates.rq7150.invalid", {}, 5,
         "Unable to connect to the Quorvane update service. An internet connection is required. If you continue to "
         "get this error, please contact us.",
         2, {}},
        {"connectionRefused", {}, {}, {}, "server=127.0.0.1:1", {}, 5, fetchFailed, 2, {}},
        {"emptyServer", {}, {}, {}, "server=", {}, 5, fetchFailed, 2, {}},
        {"closedWithoutAnswer", {"--close"}, {}, {}, {}, {}, 5, fetchFailed, 2,
         {{"earlyfail Exception getting the update package. RequestFailure: IOFailure: ", serial, "", "true"}}},
        {"status404", {"--status", "404"}, {}, {}, {}, {}, 5,
         "Unable to create an update package, the RQ7150 serial number is not recognized.", 2, {}},
        {"status400", {"--status", "400"}, {}, {}, {}, {}, 5,
         "There was an unexpected failure creating the update package, our administrator has been notified. If you "
         "continue to get this error, please contact us.",
         2, {}},
        {"status500", {"--status", "500"}, {}, {}, {}, {}, 5,
         "There was an unexpected failure creating the update package, our administrator has been notified. If you "
         "continue to get this error, please contact us.",
         2, {}},
        {"status409", {"--status", "409", "--status-body", "conflict"}, {}, {}, {}, {}, 5,
         "There was an unexpected failure creating the update package (status code 409). If you continue to get this "
         "error, please contact us.",
         2, {}},
        {"status204Empty", {"--status", "204"}, {}, {}, {}, {}, 5,
         "The server returned an invalid update package. If you continue to get this error, please contact us.", 3,
         {{"failed Server payload was null or too short to be a full update package.", serial, "", "true"}}},
        {"bodyOfNineCharacters", {"--short-body", "123456789"}, {}, {}, {}, {}, 5,
         "The server returned an invalid update package. If you continue to get this error, please contact us.", 3,
         {{"failed Server payload was null or too short to be a full update package.", serial, "", "true"}}},
        {"answerNotBase64", {"--short-body", "this is not a package"}, {}, {}, {}, {}, 7,
         "The firmware update application had an expected failure (InvalidInputFailure:", 3,
         {{"failed Unexpected exception: InvalidInputFailure: ", serial, "", "false"}}},
        {"payloadNotJson", {}, {}, {}, {}, {}, 5, "The update package is invalid. Please contact us for support.", 3,
         {{"failed Conversion of server payload to JSON failed with JsonParseFailure: ", serial, "", "true"}}},
        {"payloadNull", {}, {}, {}, {}, {}, 7,
         "The firmware update application had an expected failure (NullReferenceFailure:null). Please contact us for "
         "support",
         4, {{"failed Unexpected exception: NullReferenceFailure\r\n", serial, "", "false"}}},
        {"wrongMarker", {"--wrong-marker"}, {}, {}, {}, {}, 5,
         "The update package failed to validate. Please contact us for support.", 4,
         {{"failed Server payload failed basic content validation", serial, "", "true"}}},
        {"wrongSerial", {"--wrong-serial"}, {}, {}, {}, {}, 5,
         "The update package failed to validate. Please contact us for support.", 4,
         {{"failed Server payload failed basic content validation", serial, "", "true"}}},
        {"wrongTimestamp", {"--wrong-timestamp"}, {}, {"no-update-record"}, {}, {}, 5,
         "The update package failed to validate. Please contact us for support.", 4,
         {{"failed Server payload failed basic content validation", serial, "", "false"}}},
        {"seventeenPrograms", {"--program-count", "17"}, {}, {}, {}, {}, 5,
         "The update package has an invalid program list. Please contact us for support.", 4,
         {{"failed Server payload valid validation, program order list length is 17 (requires 16)", serial, "",
           "true"}}},
        {"secondSerialMissing", {}, {{"RQ7150_SERIAL_SEQUENCE", serial + ",unplugged"}}, {}, {}, {}, 4,
         "Unable to get serial number from attached device", 4,
         {{"earlyfail Did not get attached device serial number on 2nd validation. exeDir = '", std::nullopt, "",
           "true"}}},
        {"serialChanged", {}, {{"RQ7150_SERIAL_SEQUENCE", "0X11111111,0X22222222"}}, {}, {}, {}, 4,
         "Device serial number mismatch, please contact us for help", 4,
         {{"earlyfail Original module SN '0X11111111' did not match '0X22222222' on 2nd verification", "0X11111111", "",
           "true"}}},
        {"programSevenMissing", {}, {}, {}, {}, payloadWith([](Payload& p) { p.programs.erase("p7"); }), 4,
         "The update package is missing the firmware for program number 7. Please contact us for support.", 12,
         {{"failed Update package is missing the firmware for program name 'p7' (number 7).", serial, "9.9", "true"}},
         7},
        {"programEntryNull", {}, {}, {}, {}, payloadWith([](Payload& p) { p.programOrder[0] = "null"; }), 4,
         "The update package is missing the firmware for program number 0. Please contact us for support.", 5,
         {{"failed Update package is missing the firmware for program name 'null' (number 0).", serial, "9.9", "true"}}},
        {"programEntryNotText", {}, {}, {}, {}, payloadWith([](Payload& p) { p.programOrder[2] = "2"; }), 7,
         "The firmware update application had an expected failure (TypeFailure:", 7,
         {{"failed Unexpected exception: TypeFailure: ", serial, "", "false"}}, 2},
        {"programmerFails", {}, {{"RQ7150_PROGRAM_EXIT", "2:3"}}, {}, {}, {}, 6,
         "Firmware update failed (device exit code 3). Please contact us for support", 7,
         {{"failed Assembler process exit code was 3, exePath '", serial, "1.0.0", "true"}}, 3},
        // Another directory put in place of the staging directory after the first reading.
        {"stagingSwapped", {}, {{"RQ7150_SWAP_STAGING_DIR", "1"}}, {}, {}, {}, 7,
         "The firmware update application had an expected failure (IOFailure:", 4,
         {{"failed Unexpected exception: IOFailure: ", serial, "", "false"}}},
        {"stagingFails", {}, {{"TMPDIR", "/nonexistent/rq7150-temp"}}, {}, {}, {}, 7,
         "The firmware update application had an expected failure (Failure:Unable to create temp directory: ", 1,
         {{"failed Unexpected exception: Failure: Unable to create temp directory: ", "unknown", "", "false"}}},
    };
}

class EndToEndFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(EndToEndFailureTest, EndsWithItsReportsFailedLineAndExitStatus) {
    const FailureCase& failure = GetParam();
    if (underWine() && failure.environment.contains("TMPDIR")) GTEST_SKIP() << "Wine takes its own temporary directory";
    if (underWine() && failure.environment.contains("RQ7150_SWAP_STAGING_DIR")) {
        GTEST_SKIP() << "Windows refuses to move a staging directory that the updater holds open";
    }
    const CaseDirectory caseDir(failure.name);
    std::vector<std::string> serviceArgs = failure.serviceArgs;
    if (failure.payload) {
        serviceArgs.insert(serviceArgs.end(), {"--payload", caseDir.write("payload.json", failure.payload->json()).string(),
                                               "--firmware-rev", "9.9"});
    } else if (failure.name == "payloadNotJson") {
        serviceArgs.insert(serviceArgs.end(), {"--payload", caseDir.write("payload.json", "{not json").string()});
    } else if (failure.name == "payloadNull") {
        serviceArgs.insert(serviceArgs.end(), {"--payload", caseDir.write("payload.json", " null ").string()});
    }
    const LocalService service(caseDir, serviceArgs);
    std::vector<std::string> args = {failure.server.value_or("server=" + service.address())};
    args.insert(args.end(), failure.extraArgs.begin(), failure.extraArgs.end());

    const UpdaterRun run = runUpdater(caseDir, args, failure.environment);

    EXPECT_EQ(run.exitStatus, failure.exitStatus) << run.err;
    EXPECT_TRUE(run.allLinesEndInCrLf());
    ASSERT_FALSE(run.errLines().empty());
    EXPECT_EQ(run.errLines().front(), startLine);

    const std::vector<boost::json::object> status = run.statusLines();
    ASSERT_GE(status.size(), 2u) << run.out;
    const auto& failed = status.back();
    EXPECT_EQ(str(failed.at("status")), "failed");
    EXPECT_EQ(failed.at("currStep").as_int64(), 0);
    EXPECT_TRUE(str(failed.at("msg")).starts_with(failure.failedMessagePrefix)) << str(failed.at("msg"));
    const auto& lastRunning = status[status.size() - 2];
    EXPECT_EQ(str(lastRunning.at("status")), "running");
    EXPECT_EQ(lastRunning.at("currStep").as_int64(), failure.lastRunningStep);
    EXPECT_EQ(status.size(), static_cast<std::size_t>(failure.lastRunningStep) + 1);
    EXPECT_EQ(run.errLines().back(), "FAILED: " + str(failed.at("msg")));

    const auto reports = service.reports();
    ASSERT_EQ(reports.size(), failure.reports.size());
    for (std::size_t index = 0; index < reports.size(); ++index) {
        const ReportExpectation& expected = failure.reports[index];
        const auto& report = reports[index];
        EXPECT_TRUE(str(report.at("status")).starts_with(expected.statusPrefix)) << str(report.at("status"));
        if (expected.serialNumber) {
            EXPECT_EQ(str(report.at("sn")), *expected.serialNumber);
        } else {
            EXPECT_TRUE(report.at("sn").is_null());
        }
        EXPECT_EQ(str(report.at("firmwarever")), expected.firmwareVersion);
        EXPECT_EQ(str(report.at("writeRecord")), expected.writeRecord);
    }

    for (int position = 0; position < 16; ++position) {
        char name[32];
        std::snprintf(name, sizeof name, "program-%02d.hex", position);
        EXPECT_EQ(fs::exists(caseDir.deviceDir() / name), position < failure.programsWritten) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(ExitStatuses, EndToEndFailureTest, testing::ValuesIn(failureCases()),
                         [](const testing::TestParamInfo<FailureCase>& caseInfo) { return caseInfo.param.name; });

struct OptionCase {
    std::string name;
    std::vector<std::string> args;
    std::string requestedRevision;
    std::string writeRecord;
};

std::ostream& operator<<(std::ostream& out, const OptionCase& option) { return out << option.name; }

class EndToEndOptionTest : public testing::TestWithParam<OptionCase> {};

TEST_P(EndToEndOptionTest, OptionsReachTheRequestAndTheReport) {
    const OptionCase& option = GetParam();
    const CaseDirectory caseDir(option.name);
    const LocalService service(caseDir, {"--program-bytes", "16"});
    std::vector<std::string> args = {"-server=" + service.address()};
    args.insert(args.end(), option.args.begin(), option.args.end());

    const UpdaterRun run = runUpdater(caseDir, args);

    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(str(requests[0].at("requestedFirmwareRev")), option.requestedRevision);
    EXPECT_EQ(str(requests[0].at("writeRecord")), option.writeRecord);
    const auto reports = service.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(str(reports[0].at("writeRecord")), option.writeRecord);
}

INSTANTIATE_TEST_SUITE_P(
    Options, EndToEndOptionTest,
    testing::Values(OptionCase{"defaults", {"--help", "REV=9"}, "latest", "true"},
                    OptionCase{"noUpdateRecordByPresence", {"no-update-record=false"}, "latest", "false"},
                    OptionCase{"revOutranksR", {"r=2", "rev=1"}, "1", "true"},
                    OptionCase{"verOutranksV", {"v=3", "ver=4"}, "4", "true"},
                    OptionCase{"lastOfANameWins", {"rev=1", "-rev = 2 ", " -rev=3"}, "2", "true"},
                    OptionCase{"revWithoutValueIsEmpty", {"rev"}, "", "true"}),
    [](const testing::TestParamInfo<OptionCase>& caseInfo) { return caseInfo.param.name; });

// The two 30-second limits, once each.
TEST(EndToEndSlowTest, PackageRequestTimesOutAfterThirtySeconds) {
    const CaseDirectory caseDir("packageTimeout");
    const LocalService service(caseDir, {"--delay-ms", "32000"});
    const auto started = std::chrono::steady_clock::now();
    const UpdaterRun run = runUpdater(caseDir, {"server=" + service.address()});
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(run.exitStatus, 5) << run.err;
    EXPECT_GE(elapsed, std::chrono::seconds(30));
    EXPECT_EQ(str(run.statusLines().back().at("msg")),
              "Network timeout getting the update package. If you continue to get this error, please contact us.");
    const auto reports = service.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(str(reports[0].at("status"))
                    .starts_with("earlyfail Exception getting the update package. RequestFailure: TimeoutFailure"));
}

TEST(EndToEndSlowTest, ProgrammerThatOverrunsIsLeftRunning) {
    const CaseDirectory caseDir("programmerTimeout");
    const LocalService service(caseDir, {"--program-bytes", "16"});
    const UpdaterRun run = runUpdater(caseDir, {"server=" + service.address()},
                                      {{"RQ7150_PROGRAM_DELAY_AFTER_MS", "3:31000"}});

    EXPECT_EQ(run.exitStatus, 4) << run.err;
    EXPECT_EQ(str(run.statusLines().back().at("msg")),
              "Device update did not complete and timed out. Please contact us for support.");
    EXPECT_EQ(run.statusLines()[run.statusLines().size() - 2].at("currStep").as_int64(), 8);
    const auto reports = service.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(str(reports[0].at("status")).starts_with("failed Assembler process timeout, exePath '"));
    EXPECT_EQ(str(reports[0].at("firmwarever")), "1.0.0");
}

}  // namespace
}  // namespace rq7150::e2e
