#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "E2eHarness.h"

namespace rq7150::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* startLine =
    "Quorvane RQ7150 firmware updater started, updater version " RQ7150_E2E_UPDATER_VERSION;
// Expected in reports when a case sets no serial number of its own. The capital X matters:
// firstSerialMalformed offers the same digits after a small x and expects them to be refused.
constexpr const char* defaultSerial = "0X1A2B3C4D";

// Reads in binary mode so that line ends are compared byte for byte on Windows too. A file that
// cannot be opened gives empty text, not an exception.
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Throws when the value is not a JSON string, so a null or a number in its place fails the test. A
// member that may be null has to be checked with is_null first.
std::string str(const boost::json::value& value) { return std::string(value.as_string()); }

// The running-line message of each step.
std::string runningMessage(int step) {
    static const std::map<int, std::string> fixed = {{1, "Getting device data"},
                                                     {2, "Getting update package"},
                                                     {3, "Extracting update package content"},
                                                     {4, "Validating update package"},
                                                     {21, "Updating registration"}};
    return fixed.contains(step) ? fixed.at(step) : "Writing firmware program " + std::to_string(step - 5);
}

// Expected texts are whole texts. Only what truly varies stands as a hole: {path} for a path
// (no apostrophe, no line break), {text} for any text, such as a library's message.
bool matchesPattern(std::string_view text, std::string_view pattern) {
    const std::size_t pathAt = pattern.find("{path}");
    const std::size_t textAt = pattern.find("{text}");
    const std::size_t hole = std::min(pathAt, textAt);
    if (hole == std::string_view::npos) return text == pattern;
    if (!text.starts_with(pattern.substr(0, hole))) return false;
    const std::string_view rest = pattern.substr(hole + std::string_view("{path}").size());
    for (std::size_t length = 1; hole + length <= text.size(); ++length) {
        const char added = text[hole + length - 1];
        if (hole == pathAt && (added == '\'' || added == '\r' || added == '\n')) return false;
        if (matchesPattern(text.substr(hole + length), rest)) return true;
    }
    return false;
}

testing::AssertionResult matches(const std::string& text, const std::string& pattern) {
    if (matchesPattern(text, pattern)) return testing::AssertionSuccess();
    const auto visible = [](std::string shown) {
        for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, "\\r\\n");
        return shown;
    };
    return testing::AssertionFailure() << "\n  text:    " << visible(text) << "\n  pattern: " << visible(pattern);
}

// A package document for --payload: the echo placeholders, 16 program names and their texts,
// each of which a case may change.
struct Payload {
    // Entries are finished JSON, quotes included, since json() copies them unchanged. That lets a
    // case put null or the number 2 where a name belongs.
    std::vector<std::string> programOrder;
    // Keyed by the plain name and sorted as text, so p10 comes before p2 in fileList. The order of
    // writing comes from programOrder.
    std::map<std::string, std::string> programs;
    std::string extraMembers;

    // Starts as a complete package: position 10, for example, adds "p10" with its quotes to
    // programOrder and hexProgram(10) under p10 to programs.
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
                           R"("timestamp":"{{timestamp}}","firmwareRev":"{{firmwareRev}}",)" +
                           extraMembers + R"("pgmOrder":[)";
        for (std::size_t index = 0; index < programOrder.size(); ++index) {
            if (index > 0) text += ',';
            text += programOrder[index];
        }
        text += R"(],"fileList":{)";
        bool first = true;
        for (const auto& [name, program] : programs) {
            if (!first) text += ',';
            text += boost::json::serialize(boost::json::value(name)) + ":" +
                    boost::json::serialize(boost::json::value(program));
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
    const LocalService service(caseDir, {"--programs", (caseDir.path() / "programs").string(), "--firmware-rev",
                                         "2.5.1", "--report-delay-ms", "300"});

    std::optional<std::size_t> reportsAtOkLine;
    const UpdaterRun run =
        runUpdater(caseDir, {"server=" + service.address()}, {{"RQ7150_DEV_BOARD", "1"}}, [&](const std::string& line) {
            if (line.starts_with(R"({"status":"ok")")) reportsAtOkLine = service.reportCount();
        });

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.allLinesEndInCrLf());
    const std::vector<boost::json::object> status = run.statusLines();
    ASSERT_EQ(status.size(), 22u) << run.out;
    for (int step = 1; step <= 21; ++step) {
        const auto& line = status[static_cast<std::size_t>(step - 1)];
        EXPECT_EQ(str(line.at("status")), "running");
        EXPECT_EQ(line.at("currStep").as_int64(), step);
        EXPECT_EQ(line.at("maxStep").as_int64(), 21);
        EXPECT_EQ(str(line.at("msg")), runningMessage(step));
    }
    // The last status line, whole; the last programmer's echoes may still follow it, as its
    // readers are not waited for before step 21.
    const std::vector<std::string> outLines = run.outLines();
    const auto okLine =
        std::find_if(outLines.rbegin(), outLines.rend(), [](const std::string& line) { return line.starts_with("{"); });
    ASSERT_NE(okLine, outLines.rend());
    EXPECT_EQ(*okLine, R"({"status":"ok","maxStep":21,"currStep":21,"msg":""})");
    // The "complete" report was taken before the ok line appeared, though the service held it back.
    EXPECT_EQ(reportsAtOkLine, 1u);

    // The programmer's lines are echoed behind their labels, "dev board" reading "device": its
    // standard error behind "ERR" while the serial number is read (twice), behind "DEVICE" while
    // a program is written, like its standard output.
    std::map<std::string, int> echoed;
    for (const std::string& line : run.outLines()) {
        if (!line.starts_with("{")) {
            EXPECT_TRUE(line.starts_with("DEVICE> ") || line.starts_with("ERR> ")) << line;
            ++echoed[line];
        }
    }
    EXPECT_EQ(echoed["ERR> Looking for device on USB"], 2);
    EXPECT_EQ(echoed["DEVICE> Writing program to device, device done"], 16);
    EXPECT_EQ(echoed["DEVICE> Releasing the device"], 16);

    std::vector<std::string> expectedErrLines = {startLine};
    for (int step = 1; step <= 21; ++step) {
        expectedErrLines.push_back("Running step " + std::to_string(step) + ": " + runningMessage(step));
        if (step == 4) expectedErrLines.push_back("Updating firmware to version '2.5.1'");
    }
    expectedErrLines.push_back("OK: Completed with no errors");
    expectedErrLines.push_back("RQ7150 firmware update completed with no errors.");
    EXPECT_EQ(run.errLines(), expectedErrLines);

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
    EXPECT_EQ(str(requests[0].at("updaterCodeRev")), RQ7150_E2E_UPDATER_VERSION);
}

// A programmer that writes more than a pipe holds before it reads its input must still get it:
// the updater reads the programmer's output while it writes the program.
TEST(EndToEndTest, ProgrammerThatWritesBeforeReadingGetsItsProgram) {
    const CaseDirectory caseDir("chatter");
    const LocalService service(caseDir, {"--program-bytes", "16"});

    // 5:5000 makes the programmer print 5000 lines for program 5, steps 0 to 4999. At about 30
    // bytes a line that is some 150,000 bytes, more than the 64 KiB a Linux pipe holds by default,
    // so its output has to be drained before it can get to reading the program.
    const UpdaterRun run = runUpdater(caseDir, {"server=" + service.address()}, {{"RQ7150_PROGRAM_CHATTER", "5:5000"}});

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.allLinesEndInCrLf());
    const std::vector<std::string> lines = run.outLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DEVICE> Preparing program 5, step 4999"), lines.end());
    EXPECT_TRUE(fs::exists(caseDir.deviceDir() / "program-05.hex"));
    // Program 15 is the last, so its file shows that the run went on after the flood of output.
    EXPECT_TRUE(fs::exists(caseDir.deviceDir() / "program-15.hex"));
}

// One row of the exit-status table as seen from outside. Texts are whole, as matchesPattern
// reads them.
struct ReportExpectation {
    std::string status;
    std::optional<std::string> serialNumber;  // none: JSON null
    // Empty before a package has passed its checks, and also in reports of an unexpected
    // exception, whatever step that came in. Otherwise the package's revision, such as 9.9.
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
    std::string failedMessage;
    int lastRunningStep;
    std::vector<ReportExpectation> reports;
    int programsWritten = 0;
    // The lines on standard error besides the start line, the running lines and the FAILED line.
    std::vector<std::string> diagnostics = {};
};

// Lets GoogleTest print a failing parameter by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const FailureCase& failure) { return out << failure.name; }

// A std::string, because the table joins it with ",unplugged", which two character pointers would
// not allow.
const std::string serial = defaultSerial;

// Applies one change to a complete default payload, so a row states just its difference. The
// parameter is a plain function pointer, so only lambdas without captures fit.
Payload payloadWith(void (*change)(Payload&)) {
    Payload payload;
    change(payload);
    return payload;
}

std::vector<FailureCase> failureCases() {
    const std::string fetchFailed =
        "Failed to fetch the update package (RequestFailure:IOFailure: {text}). If you continue to get this error, "
        "please contact us.";
    const std::string unexpected = "The firmware update application had an expected failure (";
    // One row a line group, the fields in the order of FailureCase.
    // clang-format off
    return {
        {"firstSerialMissing", {}, {{"RQ7150_UNPLUGGED", "1"}}, {}, {}, {}, 4,
         "Unable to get serial number from attached device", 1,
         {{"earlyfail Did not get attached device serial number. exeDir = '{path}'", std::nullopt, "", "true"}}, 0,
         {"Unable to get serial number of attached device, device exit code was 2", ""}},
        {"firstSerialMalformed", {}, {{"RQ7150_SERIAL", "0x1A2B3C4D"}}, {}, {}, {}, 4,
         "Unable to get serial number from attached device", 1,
         {{"earlyfail Did not get attached device serial number. exeDir = '{path}'", std::nullopt, "", "true"}}, 0,
         {"Device did not output expected serial number format, output was: '0x1A2B3C4D'"}},
        {"unknownHost", {}, {}, {}, "server=updates.rq7150.invalid", {}, 5,
         "Unable to connect to the Quorvane update service. An internet connection is required. If you continue to "
         "get this error, please contact us.",
         2, {}},
        {"connectionRefused", {}, {}, {}, "server={closedPort}", {}, 5, fetchFailed, 2, {}},
        {"emptyServer", {}, {}, {}, "server=", {}, 5,
         "Failed to fetch the update package (RequestFailure:IOFailure: No host in the request address: "
         "http:///qvw/RQ7150GetUpdatePackage). If you continue to get this error, please contact us.",
         2, {}},
        {"closedWithoutAnswer", {"--close"}, {}, {}, {}, {}, 5, fetchFailed, 2,
         {{"earlyfail Exception getting the update package. RequestFailure: IOFailure: {text}\r\n"
           "Caused by: IOFailure: {text}\r\n",
           serial, "", "true"}}},
        // Inflates past the 64 MiB that a package answer may hold, while the wire carries 80 KiB.
        {"gzipBomb", {"--gzip-bomb", "80"}, {}, {}, {}, {}, 5,
         "Failed to fetch the update package (RequestFailure:IOFailure: Answer body exceeds its limit of 64 MiB). If "
         "you continue to get this error, please contact us.",
         2,
         {{"earlyfail Exception getting the update package. RequestFailure: IOFailure: Answer body exceeds its limit "
           "of 64 MiB\r\nCaused by: IOFailure: Answer body exceeds its limit of 64 MiB\r\n",
           serial, "", "true"}}},
        {"stackedGzip", {"--gzip-layers", "2"}, {}, {}, {}, {}, 5,
         "Failed to fetch the update package (RequestFailure:IOFailure: Unsupported content coding 'gzip, gzip': only "
         "a single gzip coding is accepted). If you continue to get this error, please contact us.",
         2,
         {{"earlyfail Exception getting the update package. RequestFailure: IOFailure: Unsupported content coding "
           "'gzip, gzip': only a single gzip coding is accepted\r\nCaused by: IOFailure: Unsupported content coding "
           "'gzip, gzip': only a single gzip coding is accepted\r\n",
           serial, "", "true"}}},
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
         unexpected + "InvalidInputFailure:Base64 text ending in a group of a single character). Please contact us "
                      "for support",
         3,
         {{"failed Unexpected exception: InvalidInputFailure: Base64 text ending in a group of a single character\r\n",
           serial, "", "false"}}},
        {"payloadNotJson", {}, {}, {}, {}, {}, 5, "The update package is invalid. Please contact us for support.", 3,
         {{"failed Conversion of server payload to JSON failed with JsonParseFailure: Malformed JSON: unrecognized "
           "word 'not' at line 1, column 2\r\n",
           serial, "", "true"}}},
        {"payloadNull", {}, {}, {}, {}, {}, 7, unexpected + "NullReferenceFailure:null). Please contact us for support",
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
        {"fifteenPrograms", {"--program-count", "15"}, {}, {}, {}, {}, 5,
         "The update package has an invalid program list. Please contact us for support.", 4,
         {{"failed Server payload valid validation, program order list length is 15 (requires 16)", serial, "",
           "true"}}},
        {"seventeenPrograms", {"--program-count", "17"}, {}, {}, {}, {}, 5,
         "The update package has an invalid program list. Please contact us for support.", 4,
         {{"failed Server payload valid validation, program order list length is 17 (requires 16)", serial, "",
           "true"}}},
        {"secondSerialMissing", {}, {{"RQ7150_SERIAL_SEQUENCE", serial + ",unplugged"}}, {}, {}, {}, 4,
         "Unable to get serial number from attached device", 4,
         {{"earlyfail Did not get attached device serial number on 2nd validation. exeDir = '{path}'", std::nullopt,
           "", "true"}},
         0, {"Device did not output expected serial number format, output was: 'unplugged'"}},
        {"serialChanged", {}, {{"RQ7150_SERIAL_SEQUENCE", "0X11111111,0X22222222"}}, {}, {}, {}, 4,
         "Device serial number mismatch, please contact us for help", 4,
         {{"earlyfail Original module SN '0X11111111' did not match '0X22222222' on 2nd verification", "0X11111111", "",
           "true"}}},
        {"programSevenMissing", {}, {}, {}, {}, payloadWith([](Payload& p) { p.programs.erase("p7"); }), 4,
         "The update package is missing the firmware for program number 7. Please contact us for support.", 12,
         {{"failed Update package is missing the firmware for program name 'p7' (number 7).", serial, "9.9", "true"}},
         7, {"Updating firmware to version '9.9'"}},
        {"programEntryNull", {}, {}, {}, {}, payloadWith([](Payload& p) { p.programOrder[0] = "null"; }), 4,
         "The update package is missing the firmware for program number 0. Please contact us for support.", 5,
         {{"failed Update package is missing the firmware for program name 'null' (number 0).", serial, "9.9", "true"}},
         0, {"Updating firmware to version '9.9'"}},
        {"programEntryNotText", {}, {}, {}, {}, payloadWith([](Payload& p) { p.programOrder[2] = "2"; }), 7,
         unexpected + "TypeFailure:Program list entry 2 is not text). Please contact us for support", 7,
         {{"failed Unexpected exception: TypeFailure: Program list entry 2 is not text\r\n", serial, "", "false"}}, 2,
         {"Updating firmware to version '9.9'"}},
        {"programmerFails", {}, {{"RQ7150_PROGRAM_EXIT", "2:3"}}, {}, {}, {}, 6,
         "Firmware update failed (device exit code 3). Please contact us for support", 7,
         {{"failed Assembler process exit code was 3, exePath '{path}'.", serial, "1.0.0", "true"}}, 3,
         {"Updating firmware to version '1.0.0'"}},
        // A programmer that ends without reading its program (a small one, which fits the pipe):
        // with status 0 it cannot have written it, and never passes for success.
        {"programmerEndsUnreadWithZero", {}, {{"RQ7150_PROGRAM_NO_READ", "2"}}, {}, {}, {}, 7,
         "The firmware update application had an expected failure (IOFailure:Programmer ended without reading its "
         "whole input). Please contact us for support",
         7,
         {{"failed Unexpected exception: IOFailure: Programmer ended without reading its whole input\r\n", serial,
           "", "false"}},
         2, {"Updating firmware to version '1.0.0'"}},
        {"programmerEndsUnreadWithTwo", {}, {{"RQ7150_PROGRAM_NO_READ", "2"}, {"RQ7150_PROGRAM_EXIT", "2:2"}}, {}, {},
         {}, 6,
         "Firmware update failed (device exit code 2). Please contact us for support", 7,
         {{"failed Assembler process exit code was 2, exePath '{path}'.", serial, "1.0.0", "true"}}, 2,
         {"Updating firmware to version '1.0.0'"}},
        // Another directory put in place of the staging directory after the first reading.
        {"stagingSwapped", {}, {{"RQ7150_SWAP_STAGING_DIR", "1"}}, {}, {}, {}, 7,
         "The firmware update application had an expected failure (IOFailure:{path}: no longer the directory that "
         "was made there). Please contact us for support",
         4,
         {{"failed Unexpected exception: IOFailure: {path}: no longer the directory that was made there\r\n", serial,
           "", "false"}}},
        {"stagingFails", {}, {{"TMPDIR", "/nonexistent/rq7150-temp"}}, {}, {}, {}, 7,
         unexpected + "Failure:Unable to create temp directory: /nonexistent/rq7150-temp/rq_{text}). Please contact "
                      "us for support",
         1,
         {{"failed Unexpected exception: Failure: Unable to create temp directory: /nonexistent/rq7150-temp/rq_{text}\r\n",
           "unknown", "", "false"}}},
    };
    // clang-format on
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
        serviceArgs.insert(
            serviceArgs.end(),
            {"--payload", caseDir.write("payload.json", failure.payload->json()).string(), "--firmware-rev", "9.9"});
    } else if (failure.name == "payloadNotJson") {
        serviceArgs.insert(serviceArgs.end(), {"--payload", caseDir.write("payload.json", "{not json").string()});
    } else if (failure.name == "payloadNull") {
        serviceArgs.insert(serviceArgs.end(), {"--payload", caseDir.write("payload.json", " null ").string()});
    }
    // Each report is held back before it is taken: a failed line written before its reports were
    // taken would show every time.
    serviceArgs.insert(serviceArgs.end(), {"--report-delay-ms", "300"});
    const LocalService service(caseDir, serviceArgs);
    const ClosedPort closedPort;
    std::string server = failure.server.value_or("server=" + service.address());
    if (const auto at = server.find("{closedPort}"); at != std::string::npos) {
        server.replace(at, std::string_view("{closedPort}").size(), closedPort.address());
    }
    std::vector<std::string> args = {server};
    args.insert(args.end(), failure.extraArgs.begin(), failure.extraArgs.end());

    std::optional<std::size_t> reportsAtFailedLine;
    const UpdaterRun run = runUpdater(caseDir, args, failure.environment, [&](const std::string& line) {
        if (line.starts_with(R"({"status":"failed")")) reportsAtFailedLine = service.reportCount();
    });

    EXPECT_EQ(run.exitStatus, failure.exitStatus) << run.err;
    EXPECT_TRUE(run.allLinesEndInCrLf());

    const std::vector<boost::json::object> status = run.statusLines();
    ASSERT_EQ(status.size(), static_cast<std::size_t>(failure.lastRunningStep) + 1) << run.out;
    for (int step = 1; step <= failure.lastRunningStep; ++step) {
        const auto& line = status[static_cast<std::size_t>(step - 1)];
        EXPECT_EQ(str(line.at("status")), "running");
        EXPECT_EQ(line.at("currStep").as_int64(), step);
        EXPECT_EQ(str(line.at("msg")), runningMessage(step));
    }
    const auto& failed = status.back();
    EXPECT_EQ(str(failed.at("status")), "failed");
    EXPECT_EQ(failed.at("currStep").as_int64(), 0);
    EXPECT_TRUE(matches(str(failed.at("msg")), failure.failedMessage));

    // Standard error: the start line, the running lines, the row's diagnostics, the FAILED line.
    std::vector<std::string> runningErrLines;
    std::vector<std::string> otherErrLines;
    for (const std::string& line : run.errLines()) {
        (line.starts_with("Running step ") ? runningErrLines : otherErrLines).push_back(line);
    }
    std::vector<std::string> expectedRunningErrLines;
    for (int step = 1; step <= failure.lastRunningStep; ++step) {
        expectedRunningErrLines.push_back("Running step " + std::to_string(step) + ": " + runningMessage(step));
    }
    EXPECT_EQ(runningErrLines, expectedRunningErrLines);
    ASSERT_EQ(otherErrLines.size(), failure.diagnostics.size() + 2) << run.err;
    EXPECT_EQ(otherErrLines.front(), startLine);
    for (std::size_t index = 0; index < failure.diagnostics.size(); ++index) {
        EXPECT_TRUE(matches(otherErrLines[index + 1], failure.diagnostics[index]));
    }
    EXPECT_EQ(otherErrLines.back(), "FAILED: " + str(failed.at("msg")));

    // Every report was taken before the failed line appeared.
    EXPECT_EQ(reportsAtFailedLine, failure.reports.size());
    const auto reports = service.reports();
    ASSERT_EQ(reports.size(), failure.reports.size());
    for (std::size_t index = 0; index < reports.size(); ++index) {
        const ReportExpectation& expected = failure.reports[index];
        const auto& report = reports[index];
        EXPECT_TRUE(matches(str(report.at("status")), expected.status));
        if (expected.serialNumber) {
            EXPECT_EQ(str(report.at("sn")), *expected.serialNumber);
        } else {
            EXPECT_TRUE(report.at("sn").is_null());
        }
        EXPECT_EQ(str(report.at("firmwarever")), expected.firmwareVersion);
        EXPECT_EQ(str(report.at("writeRecord")), expected.writeRecord);
        EXPECT_EQ(str(report.at("product")), "RQ7150");
    }

    for (int position = 0; position < 16; ++position) {
        char name[32];
        std::snprintf(name, sizeof name, "program-%02d.hex", position);
        EXPECT_EQ(fs::exists(caseDir.deviceDir() / name), position < failure.programsWritten) << name;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which binds every row's name.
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

// Runs to a successful end and then looks at both ends of the exchange, since the writeRecord flag
// has to arrive in the package request and again in the final report.
TEST_P(EndToEndOptionTest, OptionsReachTheRequestAndTheReport) {
    const OptionCase& option = GetParam();
    const CaseDirectory caseDir(option.name);
    const LocalService service(caseDir, {"--program-bytes", "16"});
    // Given with a leading dash here, while the other tests pass server= without one, so both
    // spellings are covered.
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

INSTANTIATE_TEST_SUITE_P(Options, EndToEndOptionTest,
                         testing::Values(OptionCase{"defaults", {"--help", "REV=9"}, "latest", "true"},
                                         OptionCase{
                                             "noUpdateRecordByPresence", {"no-update-record=false"}, "latest", "false"},
                                         OptionCase{"revOutranksR", {"r=2", "rev=1"}, "1", "true"},
                                         OptionCase{"verOutranksV", {"v=3", "ver=4"}, "4", "true"},
                                         OptionCase{"lastOfANameWins", {"rev=1", "-rev = 2 ", " -rev=3"}, "2", "true"},
                                         OptionCase{"revWithoutValueIsEmpty", {"rev"}, "", "true"}),
                         [](const testing::TestParamInfo<OptionCase>& caseInfo) { return caseInfo.param.name; });

// The two 30-second limits, once each.
TEST(EndToEndSlowTest, PackageRequestTimesOutAfterThirtySeconds) {
    const CaseDirectory caseDir("packageTimeout");
    // An answer held back for 32 seconds comes 2 seconds after the limit, so the updater has to
    // give up first.
    const LocalService service(caseDir, {"--delay-ms", "32000"});
    const auto started = std::chrono::steady_clock::now();
    const UpdaterRun run = runUpdater(caseDir, {"server=" + service.address()});
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(run.exitStatus, 5) << run.err;
    // Sets just a lower bound, which catches giving up too early; the message below tells a
    // timeout from a late answer.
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
    const UpdaterRun run =
        runUpdater(caseDir, {"server=" + service.address()}, {{"RQ7150_PROGRAM_DELAY_AFTER_MS", "3:31000"}});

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
