#include "FaultKnobs.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace rq7150::standin {
namespace {

constexpr const char* defaultSerialNumber = "0X1A2B3C4D";

// Keeps an unset variable (none) apart from one set to an empty string; text() merges the two
// where the difference does not matter.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string text(const char* name) { return variable(name).value_or(""); }

long long number(const std::string& value, const char* name) {
    std::size_t used = 0;
    long long result = 0;
    try {
        result = std::stoll(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != value.size())
        throw std::invalid_argument(std::string(name) + " is not a number: '" + value + "'");
    return result;
}

long long numberOr(const char* name, long long fallback) {
    const std::optional<std::string> value = variable(name);
    return value && !value->empty() ? number(*value, name) : fallback;
}

// An empty list gives no parts, and a separator at the very end adds none: "a,,b" gives three
// parts, "a," just one.
std::vector<std::string> split(const std::string& list, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(list);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

// Any byte, also one that no environment can carry as text on every system (a malformed
// UTF-8 sequence on Windows, whose environment is UTF-16).
std::string bytesFromHex(const std::string& hex, const char* name) {
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw std::invalid_argument(std::string(name) + " is not hexadecimal: '" + hex + "'");
    }
    std::string bytes;
    for (std::size_t index = 0; index < hex.size(); index += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(index, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

FaultKnobs FaultKnobs::fromEnvironment() {
    FaultKnobs knobs;
    const std::string deviceDir = text("RQ7150_DEVICE_DIR");
    knobs.deviceDir = deviceDir.empty() ? std::filesystem::temp_directory_path() / "rq7150-standin-device"
                                        : std::filesystem::path(deviceDir);
    knobs.unplugged = text("RQ7150_UNPLUGGED") == "1";
    knobs.devBoardLines = text("RQ7150_DEV_BOARD") == "1";

    const std::string sequence = text("RQ7150_SERIAL_SEQUENCE");
    if (!sequence.empty()) {
        knobs.serialSequence = split(sequence, ',');
    } else {
        const std::string serial = text("RQ7150_SERIAL");
        knobs.serialSequence = {serial.empty() ? defaultSerialNumber : serial};
    }
    knobs.serialFirstLine =
        text("RQ7150_SERIAL_OUTPUT_EMPTY") == "1" ? std::optional<std::string>("") : variable("RQ7150_SERIAL_OUTPUT");
    if (const std::optional<std::string> hex = variable("RQ7150_SERIAL_OUTPUT_HEX")) {
        knobs.serialFirstLine = bytesFromHex(*hex, "RQ7150_SERIAL_OUTPUT_HEX");
    }
    knobs.serialSilent = text("RQ7150_SERIAL_SILENT") == "1";
    knobs.serialExitStatus = static_cast<int>(numberOr("RQ7150_SERIAL_EXIT", 0));
    knobs.serialDelay = std::chrono::milliseconds(numberOr("RQ7150_SERIAL_DELAY_MS", 0));
    knobs.swapStagingDirectory = text("RQ7150_SWAP_STAGING_DIR") == "1";

    knobs.programExit_ = text("RQ7150_PROGRAM_EXIT");
    knobs.delayBefore_ = text("RQ7150_PROGRAM_DELAY_BEFORE_MS");
    knobs.delayAfter_ = text("RQ7150_PROGRAM_DELAY_AFTER_MS");
    knobs.noRead_ = text("RQ7150_PROGRAM_NO_READ");
    knobs.readLimit_ = text("RQ7150_PROGRAM_READ_LIMIT");
    knobs.chatter_ = text("RQ7150_PROGRAM_CHATTER");
    // Malformed knobs show at once rather than at the program they name.
    for (int location = 0; location < 16; ++location) {
        knobs.programExitStatus(location);
        knobs.delayBeforeInput(location);
        knobs.delayAfterInput(location);
        knobs.chatterLines(location);
        knobs.inputReadLimit(location);
    }
    return knobs;
}

// The first exact pair ends the search, while among several "*" pairs the last one counts. With
// "*:1,3:5,*:2" location 3 gets 5 and the others get 2. None means that no pair applies, and the
// callers then use 0.
std::optional<long long> FaultKnobs::valueFor(const std::string& pairs, int location) const {
    std::optional<long long> found;
    for (const std::string& pair : split(pairs, ',')) {
        if (pair.empty()) continue;
        const std::size_t colon = pair.find(':');
        if (colon == std::string::npos) throw std::invalid_argument("knob entry without ':': '" + pair + "'");
        const std::string where = pair.substr(0, colon);
        // Converted before the location is compared, so a bad number is reported even when its
        // pair belongs to another location.
        const long long value = number(pair.substr(colon + 1), "knob value");
        // A pair for this very location wins over "*".
        if (where == std::to_string(location)) return value;
        if (where == "*") found = value;
    }
    return found;
}

int FaultKnobs::programExitStatus(int location) const {
    return static_cast<int>(valueFor(programExit_, location).value_or(0));
}

std::chrono::milliseconds FaultKnobs::delayBeforeInput(int location) const {
    return std::chrono::milliseconds(valueFor(delayBefore_, location).value_or(0));
}

std::chrono::milliseconds FaultKnobs::delayAfterInput(int location) const {
    return std::chrono::milliseconds(valueFor(delayAfter_, location).value_or(0));
}

bool FaultKnobs::readsInput(int location) const {
    for (const std::string& entry : split(noRead_, ',')) {
        // Locations are compared as text, so "3" matches location 3 but "03" does not. valueFor
        // compares them the same way.
        if (entry == "*" || entry == std::to_string(location)) return false;
    }
    return true;
}

std::optional<long long> FaultKnobs::inputReadLimit(int location) const { return valueFor(readLimit_, location); }

int FaultKnobs::chatterLines(int location) const { return static_cast<int>(valueFor(chatter_, location).value_or(0)); }

}  // namespace rq7150::standin
