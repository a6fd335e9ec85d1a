#include "programmer/Programmer.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "common/IOFailure.h"
#include "common/RQ7150Constants.h"
#include "common/TextEdits.h"
#include "common/Utf8Text.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "programmer/AsyncStreamReader.h"

namespace rq7150 {
namespace {

constexpr std::string_view serialArgument = "-s";
constexpr std::string_view writeArgument = "-y";
constexpr std::string_view errorLabel = "ERR";
constexpr std::string_view deviceLabel = "DEVICE";
constexpr std::string_view programNotTakenMessage = "Programmer ended without reading its whole input";

void writeError(std::string_view line) { platform::Console::writeLine(platform::ConsoleStream::Err, line); }

// The staged programmer by its name in the staging directory, where the child starts.
std::filesystem::path programPathFor(const ProgrammerSettings& settings) {
    if (settings.programPath) return *settings.programPath;
    return std::filesystem::path(RQ7150Constants::programmerFileName);
}

std::string secondsText(std::chrono::milliseconds limit) {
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
    if (!line.starts_with(RQ7150Constants::serialNumberPrefix) ||
        Utf8Text::characterCount(line) != RQ7150Constants::serialNumberLength) {
        writeError("Device did not output expected serial number format, output was: '" + line + "'");
        return std::nullopt;
    }
    return line;
}

std::optional<std::int32_t> Programmer::writeProgram(const platform::PrivateDirectory& exeDir,
                                                     std::int32_t programNumber, const std::string& programText,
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
    if (!child.writeInput(programText, writeDeadline)) return std::nullopt;
    const std::optional<std::int32_t> exitStatus = child.waitForExit(settings.programWriteLimit);
    // A programmer that failed has told us so by its status, whether or not it read the whole
    // program. One that ended with 0 before taking it all cannot have written the program,
    // and that must never pass for success.
    if (exitStatus == 0 && !child.tookWholeInput()) throw IOFailure(std::string(programNotTakenMessage));
    return exitStatus;
}

}  // namespace rq7150
