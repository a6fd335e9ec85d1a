// Stand-in for the chip maker's command-line programmer: one simulated device, for the demo
// and the tests. Standard C++ apart from the binary standard streams that the platform layer
// sets up, so that it builds for every target of the project.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FaultKnobs.h"
#include "IntelHexCheck.h"
#include "SimulatedDevice.h"
#include "platform/StandardStreams.h"

namespace {

using rq7150::standin::FaultKnobs;
using rq7150::standin::IntelHexCheck;
using rq7150::standin::SimulatedDevice;

constexpr int exitUsage = 1;
constexpr int exitNoDevice = 2;
// Shares status 2 with a missing device, so a caller can tell the two apart only by the message on
// standard error.
constexpr int exitBadProgramNumber = 2;
constexpr int exitInvalidProgram = 3;
constexpr int exitDeviceFailure = 4;

// Plain text that nothing ties to the code: a variable added to FaultKnobs::fromEnvironment, or a
// changed exit status, has to be entered here by hand.
constexpr std::string_view helpText = R"(Stand-in programmer with one simulated device.

Usage:
  fxcore_standin -s          print the device's serial number as the first output line
  fxcore_standin -y <n>      read Intel HEX from standard input up to its end, check it
                             (record syntax, checksums, end-of-file record) and store it as
                             program n (0 to 15) of the device
  fxcore_standin --help      this text

Exit status: 0 success, 1 usage, 2 no device or program number outside 0 to 15,
3 input that is not valid Intel HEX, 4 device state that cannot be written; or a knob's.

Environment:
  RQ7150_DEVICE_DIR        directory of the device state (default: rq7150-standin-device in
                           the temporary directory): program-00.hex .. program-15.hex and
                           serial-readings.txt
  RQ7150_SERIAL            the device's serial number (default 0X1A2B3C4D)
  RQ7150_SERIAL_SEQUENCE   serial numbers of successive readings, comma-separated; the last
                           one repeats (counted in serial-readings.txt)
  RQ7150_UNPLUGGED=1       no device attached: every command fails with status 2
  RQ7150_DEV_BOARD=1       also print lines that say "dev board", on standard error for -s,
                           on both streams for -y

  Serial reading (-s):
  RQ7150_SERIAL_OUTPUT     a first output line of this text, the serial number after it
  RQ7150_SERIAL_OUTPUT_HEX a first output line of these bytes, in hexadecimal (any byte,
                           also one that is not UTF-8), the serial number after it
  RQ7150_SERIAL_OUTPUT_EMPTY=1
                           an empty first output line, the serial number after it (for
                           systems where an empty variable cannot be set)
  RQ7150_SERIAL_SILENT=1   no output at all
  RQ7150_SERIAL_EXIT       exit status after the output
  RQ7150_SERIAL_DELAY_MS   wait this long before any output
  RQ7150_SWAP_STAGING_DIR=1
                           after the first reading, move the directory it runs in (the
                           updater's staging directory) aside to "<name>-aside" and put a
                           new one with copies of its files in its place, as another user
                           could in a temporary directory that lets them rename entries

  Program writes (-y n), each a list of n:value pairs, n a location or * for all:
  RQ7150_PROGRAM_EXIT            exit status after the program was stored
  RQ7150_PROGRAM_DELAY_BEFORE_MS wait before reading the input
  RQ7150_PROGRAM_DELAY_AFTER_MS  wait after reading the input, before ending
  RQ7150_PROGRAM_CHATTER         print this many progress lines before reading the input
  RQ7150_PROGRAM_NO_READ         locations (comma-separated, or *) that end without reading
                                 their input or storing anything
  RQ7150_PROGRAM_READ_LIMIT      read at most this many bytes of the input, then end without
                                 storing anything
  (A location that ends early ends with its RQ7150_PROGRAM_EXIT status.)
)";

void pause(std::chrono::milliseconds delay) {
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
}

std::string readAllInput() {
    std::string text;
    char buffer[65536];
    // A read that meets the end of input fails but may still have delivered bytes, which gcount
    // shows. With 70000 bytes the first read gives 65536, the second fails with 4464 that are
    // still appended, and the third gives 0 and ends the loop.
    while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
    }
    return text;
}

// Takes exactly count bytes off the input, or fewer when it ends first, and leaves the rest in
// the pipe: the input is unbuffered here, so no read asks the system for more than it needs.
void readInputPart(std::size_t count) {
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    char buffer[4096];
    while (count > 0) {
        const std::size_t got = std::fread(buffer, 1, std::min(count, sizeof buffer), stdin);
        if (got == 0) break;
        count -= got;
    }
}

// What another user could do between two programmer runs where the temporary directory lets
// them rename its entries. The copy is ours, so only the move shows.
void swapWorkingDirectory() {
    namespace fs = std::filesystem;
    const fs::path staging = fs::current_path();
    const fs::path aside = staging.string() + "-aside";
    fs::rename(staging, aside);
    fs::create_directory(staging);
    fs::permissions(staging, fs::perms::owner_all, fs::perm_options::replace);
    for (const fs::directory_entry& entry : fs::directory_iterator(aside)) {
        fs::copy_file(entry.path(), staging / entry.path().filename());
    }
}

int readSerialNumber(const FaultKnobs& knobs) {
    pause(knobs.serialDelay);
    if (knobs.devBoardLines) std::cerr << "Looking for dev board on USB" << std::endl;
    SimulatedDevice device(knobs.deviceDir);
    const int reading = device.countSerialReading();
    if (knobs.swapStagingDirectory && reading == 1) swapWorkingDirectory();
    if (knobs.serialSilent) return knobs.serialExitStatus;
    const std::size_t index =
        std::min<std::size_t>(static_cast<std::size_t>(reading - 1), knobs.serialSequence.size() - 1);
    if (knobs.serialFirstLine) std::cout << *knobs.serialFirstLine << '\n';
    std::cout << knobs.serialSequence[index] << std::endl;
    return knobs.serialExitStatus;
}

int writeProgram(const FaultKnobs& knobs, const std::string& locationText) {
    int location = -1;
    if (locationText.size() <= 2 && locationText.find_first_not_of("0123456789") == std::string::npos &&
        !locationText.empty()) {
        location = std::stoi(locationText);
    }
    if (location < 0 || location >= SimulatedDevice::programCount) {
        std::cerr << "Invalid program number '" << locationText << "' (0 to 15)" << std::endl;
        return exitBadProgramNumber;
    }
    for (int line = 0; line < knobs.chatterLines(location); ++line) {
        std::cout << "Preparing program " << location << ", step " << line << '\n';
    }
    std::cout.flush();
    pause(knobs.delayBeforeInput(location));
    if (!knobs.readsInput(location)) return knobs.programExitStatus(location);
    if (const auto limit = knobs.inputReadLimit(location)) {
        readInputPart(static_cast<std::size_t>(std::max<long long>(*limit, 0)));
        return knobs.programExitStatus(location);
    }

    const std::string programText = readAllInput();
    if (const auto problem = IntelHexCheck::findError(programText)) {
        std::cerr << "Program " << location << " is not valid Intel HEX: " << *problem << std::endl;
        return exitInvalidProgram;
    }
    SimulatedDevice(knobs.deviceDir).storeProgram(location, programText);
    if (knobs.devBoardLines) {
        std::cout << "Writing program to dev board, dev board done" << std::endl;
        std::cerr << "Releasing the dev board" << std::endl;
    }
    std::cout << "Program " << location << " written, " << programText.size() << " bytes" << std::endl;
    pause(knobs.delayAfterInput(location));
    return knobs.programExitStatus(location);
}

}  // namespace

int main(int argc, char** argv) {
    // Program text arrives and lines leave byte for byte, CR LF included.
    rq7150::platform::StandardStreams::useBinaryMode();
    // Drops the program name. An argc of 0 is legal, and stepping past it then would put the start
    // of the range behind its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Answered before the environment is read, so help is available even with malformed knobs.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << helpText;
        return 0;
    }
    const bool serialCommand = args.size() == 1 && args[0] == "-s";
    const bool writeCommand = args.size() == 2 && args[0] == "-y";
    if (!serialCommand && !writeCommand) {
        std::cerr << "Usage: fxcore_standin -s | -y <n> | --help" << std::endl;
        return exitUsage;
    }
    // A knob that does not parse throws in here as well, so it also ends with status 4.
    try {
        const FaultKnobs knobs = FaultKnobs::fromEnvironment();
        // Comes before the location is looked at, so "-y 99" with no device reports the missing
        // device.
        if (knobs.unplugged) {
            std::cerr << "Error: no dev board found" << std::endl;
            return exitNoDevice;
        }
        return serialCommand ? readSerialNumber(knobs) : writeProgram(knobs, args[1]);
    } catch (const std::exception& failure) {
        std::cerr << "Error: " << failure.what() << std::endl;
        return exitDeviceFailure;
    }
}
