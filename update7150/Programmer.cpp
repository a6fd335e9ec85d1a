#include "update7150/Programmer.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "common/RQ7150Constants.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "update7150/AsyncStreamReader.h"
#include "update7150/TextEdits.h"

namespace rq7150 {
namespace {

constexpr std::string_view serialArgument = "-s";
constexpr std::string_view writeArgument = "-y";
constexpr std::string_view errorLabel = "ERR";
constexpr std::string_view deviceLabel = "DEVICE";

void writeError(std::string_view line) { platform::Console::writeLine(platform::ConsoleStream::Err, line); }

// The staged programmer by its name in the staging directory, where the child starts.
std::filesystem::path programPathFor(const ProgrammerSettings& settings) {
    if (settings.programPath) return *settings.programPath;
    return std::filesystem::path(RQ7150Constants::programmerFileName);
}

std::string secondsText(std::chrono::milliseconds limit) {
    // duration_cast cuts off the fraction, so a limit of 1500 ms reads as "1".
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

}  // namespace

std::optional<std::string> Programmer::readSerialNumber(const platform::PrivateDirectory& exeDir,
                                                        const ProgrammerSettings& settings) {
    std::error_code error;
    if (!std::filesystem::exists(exeDir.path(), error)) {
        writeError("Temp directory path '" + utf8Text(std::filesystem::absolute(exeDir.path())) + "' not found.");
        return std::nullopt;
    }
    exeDir.checkUnchanged();
    platform::Process child(programPathFor(settings), {std::string(serialArgument)}, exeDir);
    const auto output = AsyncStreamReader::start(child.output(), "", AsyncStreamReader::Mode::Collect);
    AsyncStreamReader::start(child.errorOutput(), std::string(errorLabel), AsyncStreamReader::Mode::Echo);
    child.input().close();

    const std::optional<std::int32_t> exitStatus = child.waitForExit(settings.serialReadingLimit);
    if (!exitStatus) {
        // Left running, like every child; without an end there is no answer to trust.
        writeError("Unable to get serial number of attached device, device did not finish within " +
                   secondsText(settings.serialReadingLimit) + " seconds");
        return std::nullopt;
    }
    output->waitForEnd(settings.serialOutputReaderWait);
    const std::string line = trimControlsAndBlanks(output->firstLine().value_or(""));

    if (*exitStatus != 0) {
        writeError("Unable to get serial number of attached device, device exit code was " +
                   std::to_string(*exitStatus));
        writeError(line);
        return std::nullopt;
    }
    if (!line.starts_with(RQ7150Constants::serialNumberPrefix) || line.size() != RQ7150Constants::serialNumberLength) {
        writeError("Device did not output expected serial number format, output was: '" + line + "'");
        return std::nullopt;
    }
    return line;
}

std::optional<std::int32_t> Programmer::writeProgram(const platform::PrivateDirectory& exeDir, std::int32_t programNumber,
                                                     const std::string& programText,
                                                     const ProgrammerSettings& settings) {
    exeDir.checkUnchanged();
    platform::Process child(programPathFor(settings), {std::string(writeArgument), std::to_string(programNumber)},
                            exeDir);
    // Both readers run before the first byte is written, so a child that writes while it reads
    // never stalls on a full output pipe.
    AsyncStreamReader::start(child.output(), std::string(deviceLabel), AsyncStreamReader::Mode::Echo);
    AsyncStreamReader::start(child.errorOutput(), std::string(deviceLabel), AsyncStreamReader::Mode::Echo);

    // A programmer that stops taking its input counts as one that did not finish in time.
    const auto writeDeadline = std::chrono::steady_clock::now() + settings.programWriteLimit;
    if (!child.input().write(programText, writeDeadline)) return std::nullopt;
    child.input().close();
    return child.waitForExit(settings.programWriteLimit);
}

}  // namespace rq7150
