#include "update7150/Update7150.h"

#include <chrono>
#include <exception>
#include <string_view>
#include <utility>

#include "common/Failure.h"
#include "common/NullReferenceFailure.h"
#include "common/RQ7150Constants.h"
#include "common/TextEdits.h"
#include "common/TimeoutFailure.h"
#include "common/TypeFailure.h"
#include "common/Utf8Text.h"
#include "crypto/AsymmetricCipher.h"
#include "crypto/CryptoPacketConverter.h"
#include "crypto/RSAKeyPair.h"
#include "http/HttpClient.h"
#include "platform/Console.h"
#include "platform/ProcessExit.h"
#include "programmer/Programmer.h"
#include "update7150/Constants.h"
#include "update7150/StatusLine.h"
#include "update7150/Util.h"

namespace rq7150 {
namespace {

using platform::Console;
using platform::ConsoleStream;

// The trailing blank separates the word from the message that sendServerUpdateStatus appends. That
// method also compares against these constants, blank included, so callers must pass them
// unchanged.
constexpr std::string_view statusFailed = "failed ";
constexpr std::string_view statusEarlyFail = "earlyfail ";
constexpr std::string_view statusComplete = "complete";
constexpr std::string_view unknownSerialNumber = "unknown";
// exitDevice covers serial number trouble, but also a missing program text and a write that timed
// out. exitProgrammer is used for a nonzero exit status of a write.
constexpr int exitDevice = 4;
constexpr int exitService = 5;
constexpr int exitProgrammer = 6;
constexpr int exitUnexpected = 7;
constexpr std::size_t minimumPackageLength = 10;

const std::vector<std::string>& serviceHeaderLines() {
    static const std::vector<std::string> headerLines = {"Content-Type: text/plain", "Accept: */*"};
    return headerLines;
}

void writeError(std::string_view line) { Console::writeLine(ConsoleStream::Err, line); }

// The last action of every failure path: the failed line, then the end of the process.
[[noreturn]] void failRun(const std::string& failedMessage, int exitStatus) {
    // Must come before the exit, since nothing after exitImmediately runs. Because failRun does
    // not return, the code after a failed check can rely on the condition having been met.
    Update7150::writeStatusFailed(failedMessage);
    platform::exitImmediately(exitStatus);
}

// "Kind:message", with "null" for a failure without a message.
std::string typeAndMessage(const std::exception_ptr& failure) {
    const FailureInfo info = inspectFailure(failure);
    return info.typeName + ":" + info.message.value_or("null");
}

std::string absoluteText(const std::filesystem::path& path) { return utf8Text(std::filesystem::absolute(path)); }

std::string currentTimeMillis() {
    using namespace std::chrono;
    return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// The run's reports: the options, the writeRecord text and, unless a call says otherwise,
// the run's serial number as it stands when the report is sent.
class RunReports {
public:
    // Only references are kept, so the three arguments must outlive this object; a temporary
    // passed here would dangle. The reference is also what lets a report show a serial number
    // assigned after construction.
    RunReports(const SafeMap& options, const std::string& writeRecord, const std::optional<std::string>& serialNumber)
        : options_(options), writeRecord_(writeRecord), serialNumber_(serialNumber) {}

    void send(std::string_view statusWord, const std::string& message, const std::string& firmwareVersion = "") const {
        sendFor(serialNumber_, statusWord, message, firmwareVersion);
    }

    void sendFor(const std::optional<std::string>& serialNumber, std::string_view statusWord,
                 const std::string& message, const std::string& firmwareVersion = "") const {
        Update7150::sendServerUpdateStatus(serialNumber, std::string(statusWord), message, firmwareVersion,
                                           writeRecord_, options_);
    }

private:
    const SafeMap& options_;
    const std::string& writeRecord_;
    const std::optional<std::string>& serialNumber_;
};

[[noreturn]] void failRequest(const std::exception_ptr& failure, const RunReports& reports) {
    const std::string description = Util::getStackTrace(failure);
    reports.send(statusEarlyFail, "Exception getting the update package. " + description);
    const FailureInfo info = inspectFailure(failure);
    if (info.cause && isKind<TimeoutFailure>(info.cause)) {
        failRun("Network timeout getting the update package. If you continue to get this error, please contact us.",
                exitService);
    }
    // The HTTP client names the kind of its cause in its message.
    if (info.message && info.message->find("UnknownHostFailure") != std::string::npos) {
        reports.send(statusEarlyFail, "Unknown host exception. " + description);
        failRun(
            "Unable to connect to the Quorvane update service. An internet connection is required. If you "
            "continue to get this error, please contact us.",
            exitService);
    }
    failRun("Failed to fetch the update package (" + typeAndMessage(failure) +
                "). If you continue to get this error, please contact us.",
            exitService);
}

void checkHttpStatus(int statusCode) {
    if (statusCode == 404) {
        failRun("Unable to create an update package, the RQ7150 serial number is not recognized.", exitService);
    }
    if (statusCode == 400 || statusCode == 500) {
        failRun(
            "There was an unexpected failure creating the update package, our administrator has been notified. "
            "If you continue to get this error, please contact us.",
            exitService);
    }
    if (statusCode >= 300) {
        failRun("There was an unexpected failure creating the update package (status code " +
                    std::to_string(statusCode) + "). If you continue to get this error, please contact us.",
                exitService);
    }
}

// The revision that the first present of the revision options names, else "latest".
std::string requestedRevision(const SafeMap& options) {
    for (const std::string_view name : Constants::optionRevisionNames) {
        if (options.containsKey(name)) return options.getStr(name);
    }
    return std::string(Constants::defaultRequestedRevision);
}

SafeMap packageRequest(const RSAKeyPair& keyPair, const std::string& serialNumber, const std::string& revision,
                       const std::string& writeRecord) {
    SafeMap request;
    request.put("clientPublicKey", keyPair.publicKey().toBase64());
    request.put("moduleSerialNum", serialNumber);
    request.put("requestedFirmwareRev", revision);
    request.put("writeRecord", writeRecord);
    request.put("timestamp", currentTimeMillis());
    request.put("eyeCatcher", std::string(RQ7150Constants::requestMarker));
    request.put("updaterCodeRev", std::string(Constants::updaterVersion));
    return request;
}

// Step 1: stages the programmer and reads the device's serial number; the staging directory,
// held.
platform::PrivateDirectory getDeviceData(std::optional<std::string>& serialNumber, const RunReports& reports) {
    platform::PrivateDirectory stagingDir = Util::stageExecutables();
    serialNumber = Update7150::getAttachedModuleSN(stagingDir);
    if (!serialNumber) {
        reports.send(statusEarlyFail,
                     "Did not get attached device serial number. exeDir = '" + absoluteText(stagingDir.path()) + "'");
        failRun("Unable to get serial number from attached device", exitDevice);
    }
    return stagingDir;
}

// Step 2: asks the service for a package made for this device and this run's key; the answer,
// whose HTTP status has been checked.
HttpAnswer getUpdatePackage(const SafeMap& request, const SafeMap& options, const RunReports& reports) {
    const std::string requestJson = request.toJson();
    const CryptoPacket requestPacket =
        AsymmetricCipher().encrypt(Bytes(requestJson.begin(), requestJson.end()), RQ7150Constants::servicePublicKey);
    const std::string requestBody = CryptoPacketConverter::convert(requestPacket);
    Util::initHttpClientSSL();
    HttpAnswer answer;
    try {
        answer = HttpClient::postShared(
            Util::getServerBaseURL(options) + std::string(RQ7150Constants::getUpdatePackageOperation),
            serviceHeaderLines(), requestBody, Constants::packageReadLimit);
    } catch (...) {
        failRequest(std::current_exception(), reports);
    }
    checkHttpStatus(answer.statusCode);
    return answer;
}

// Step 3: decrypts the answer with the run's private key, which goes once it has served, and
// reads it as JSON.
std::optional<SafeMap> extractPackage(std::string answerBody, std::optional<RSAKeyPair>& keyPair,
                                      const RunReports& reports) {
    if (Utf8Text::characterCount(answerBody) < minimumPackageLength) {
        reports.send(statusFailed, "Server payload was null or too short to be a full update package.");
        failRun(
            "The server returned an invalid update package. If you continue to get this error, please "
            "contact us.",
            exitService);
    }
    const CryptoPacket answerPacket = CryptoPacketConverter::convert(answerBody);
    std::string().swap(answerBody);  // the packet holds all of it now: one large copy fewer while decrypting
    std::string packageText;
    {
        const SecretText privateKeyText = keyPair->privateKey().toBase64();
        packageText = Utf8Text::fromBytes(AsymmetricCipher().decrypt(answerPacket, privateKeyText.view()));
    }
    keyPair.reset();
    try {
        return SafeMap::fromJson(packageText);
    } catch (...) {
        reports.send(statusFailed, "Conversion of server payload to JSON failed with " +
                                       Util::getStackTrace(std::current_exception()));
        failRun("The update package is invalid. Please contact us for support.", exitService);
    }
}

// Step 4: the package must answer this very request, list 16 programs, and be written to the
// same device. Returns the package's program list.
const JsonList& validatePackage(const std::optional<SafeMap>& package, const SafeMap& request,
                                const platform::PrivateDirectory& stagingDir, const std::string& serialNumber,
                                const RunReports& reports) {
    if (!package) throw NullReferenceFailure();
    if (package->getStr("eyeCatcher") != RQ7150Constants::requestMarker ||
        package->getStr("moduleSerialNum") != request.getStr("moduleSerialNum") ||
        package->getStr("timestamp") != request.getStr("timestamp")) {
        reports.send(statusFailed, "Server payload failed basic content validation");
        failRun("The update package failed to validate. Please contact us for support.", exitService);
    }
    const JsonList& programList = package->getListOfStrings("pgmOrder");
    if (programList.size() != static_cast<std::size_t>(RQ7150Constants::programCount)) {
        reports.send(statusFailed, "Server payload valid validation, program order list length is " +
                                       std::to_string(programList.size()) + " (requires 16)");
        failRun("The update package has an invalid program list. Please contact us for support.", exitService);
    }
    const std::optional<std::string> secondSerialNumber = Update7150::getAttachedModuleSN(stagingDir);
    if (!secondSerialNumber) {
        reports.sendFor(std::nullopt, statusEarlyFail,
                        "Did not get attached device serial number on 2nd validation. exeDir = '" +
                            absoluteText(stagingDir.path()) + "'");
        failRun("Unable to get serial number from attached device", exitDevice);
    }
    if (*secondSerialNumber != serialNumber) {
        reports.send(statusEarlyFail, "Original module SN '" + serialNumber + "' did not match '" +
                                          *secondSerialNumber + "' on 2nd verification");
        failRun("Device serial number mismatch, please contact us for help", exitDevice);
    }
    return programList;
}

// Steps 5 to 20: one programmer run per program, strictly in list order.
void writePrograms(const JsonList& programList, const SafeMap& programTexts,
                   const platform::PrivateDirectory& stagingDir, const std::string& firmwareVersion,
                   const RunReports& reports) {
    for (std::size_t position = 0; position < programList.size(); ++position) {
        const auto step = static_cast<std::int32_t>(position) + 5;
        const std::string number = std::to_string(position);
        Update7150::writeStatusRunning(step, "Writing firmware program " + number);
        const JsonValue& entry = programList[position];
        if (!entry.isNull() && !entry.isText()) throw TypeFailure("Program list entry " + number + " is not text");
        const std::string programName = entry.isNull() ? "null" : entry.asText();
        const std::string programText = entry.isNull() ? std::string() : programTexts.getStr(programName);
        if (programText.empty()) {
            reports.send(statusFailed,
                         "Update package is missing the firmware for program name '" + programName + "' (number " +
                             number + ").",
                         firmwareVersion);
            failRun("The update package is missing the firmware for program number " + number +
                        ". Please contact us for support.",
                    exitDevice);
        }
        const std::optional<std::int32_t> exitStatus =
            Update7150::writeFirmwareProgram(stagingDir, static_cast<std::int32_t>(position), programText);
        if (!exitStatus) {
            reports.send(statusFailed, "Assembler process timeout, exePath '" + absoluteText(stagingDir.path()) + "'.",
                         firmwareVersion);
            failRun("Device update did not complete and timed out. Please contact us for support.", exitDevice);
        }
        if (*exitStatus != 0) {
            const std::string code = std::to_string(*exitStatus);
            reports.send(
                statusFailed,
                "Assembler process exit code was " + code + ", exePath '" + absoluteText(stagingDir.path()) + "'.",
                firmwareVersion);
            failRun("Firmware update failed (device exit code " + code + "). Please contact us for support",
                    exitProgrammer);
        }
    }
}

// Step 21: registers the completed update.
void updateRegistration(const std::string& firmwareVersion, const RunReports& reports) {
    Update7150::writeStatusRunning(21, "Updating registration");
    reports.send(statusComplete, "", firmwareVersion);
    Update7150::writeStatusOk();
    writeError("RQ7150 firmware update completed with no errors.");
}

}  // namespace

void Update7150::main(const std::vector<std::string>& args) {
    Update7150 updater;
    updater.update(args);
}

void Update7150::update(const std::vector<std::string>& args) {
    writeError(Constants::startLine);
    const SafeMap options = Util::processArgs(args);

    std::optional<std::string> serialNumber = std::string(unknownSerialNumber);
    try {
        const std::string writeRecord = options.containsKey(Constants::optionNoUpdateRecord) ? "false" : "true";
        const RunReports reports(options, writeRecord, serialNumber);

        writeStatusRunning(1, "Getting device data");
        // Held until the run ends: every programmer run checks that it is still this one.
        const platform::PrivateDirectory stagingDir = getDeviceData(serialNumber, reports);

        writeStatusRunning(2, "Getting update package");
        std::optional<RSAKeyPair> keyPair = RSAKeyPair::generate();
        const SafeMap request = packageRequest(*keyPair, *serialNumber, requestedRevision(options), writeRecord);
        HttpAnswer answer = getUpdatePackage(request, options, reports);

        writeStatusRunning(3, "Extracting update package content");
        const std::optional<SafeMap> package = extractPackage(std::move(answer.body), keyPair, reports);

        writeStatusRunning(4, "Validating update package");
        const JsonList& programList = validatePackage(package, request, stagingDir, *serialNumber, reports);
        const std::string firmwareVersion = package->getStr("firmwareRev");
        writeError("Updating firmware to version '" + firmwareVersion + "'");

        writePrograms(programList, package->getMap("fileList"), stagingDir, firmwareVersion, reports);
        updateRegistration(firmwareVersion, reports);
    } catch (...) {
        // Every failure that no step has decided: the run's one outer handler.
        const std::exception_ptr failure = std::current_exception();
        sendServerUpdateStatus(serialNumber, std::string(statusFailed),
                               "Unexpected exception: " + Util::getStackTrace(failure), "", "false", options);
        failRun("The firmware update application had an expected failure (" + typeAndMessage(failure) +
                    "). Please contact us for support",
                exitUnexpected);
    }
}

void Update7150::writeStatusRunning(std::int32_t step, const std::string& msg) {
    Console::writeLine(ConsoleStream::Out, StatusLine::running(step, msg));
    writeError("Running step " + std::to_string(step) + ": " + msg);
}

void Update7150::writeStatusFailed(const std::string& msg) {
    Console::writeLine(ConsoleStream::Out, StatusLine::failed(msg));
    writeError("FAILED: " + msg);
}

void Update7150::writeStatusOk() {
    Console::writeLine(ConsoleStream::Out, StatusLine::ok());
    writeError("OK: Completed with no errors");
}

std::optional<std::string> Update7150::getAttachedModuleSN(const platform::PrivateDirectory& exeDir) {
    return Programmer::readSerialNumber(exeDir);
}

std::optional<std::int32_t> Update7150::writeFirmwareProgram(const platform::PrivateDirectory& exeDir,
                                                             std::int32_t programNumber,
                                                             const std::string& programText) {
    return Programmer::writeProgram(exeDir, programNumber, programText);
}

void Update7150::sendServerUpdateStatus(const std::optional<std::string>& serialNumber, const std::string& statusWord,
                                        const std::string& message, const std::string& firmwareVersion,
                                        const std::string& writeRecord, const SafeMap& options) noexcept {
    try {
        const bool isFailureWord = statusWord == statusFailed || statusWord == statusEarlyFail;
        const std::string status = isFailureWord ? statusWord + message : statusWord;
        const SafeMap report(
            "product", std::string(RQ7150Constants::productId),
            {"sn", serialNumber, "firmwarever", firmwareVersion, "writeRecord", writeRecord, "status", status});
        Util::initHttpClientSSL();
        HttpClient::postShared(Util::getServerBaseURL(options) + std::string(RQ7150Constants::updateResultOperation),
                               serviceHeaderLines(), report.toJson(), std::nullopt, HttpClient::AnswerBody::drop);
    } catch (...) {
        // A report that cannot be sent is dropped: it never changes the run's outcome.
    }
}

}  // namespace rq7150
