#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/PrivateDirectory.h"

namespace rq7150 {

// What a run of the programmer may vary; the defaults are the updater's own.
struct ProgrammerSettings {
    // The program to run; none: the staged programmer in the staging directory.
    std::optional<std::filesystem::path> programPath;
    // How long a serial reading waits for the programmer to end: our own bound on a programmer
    // that never ends, twice the write limit, ample for one that only reads the serial number.
    std::chrono::milliseconds serialReadingLimit{60000};
    // How long a serial reading then waits for the programmer's output to be read.
    std::chrono::milliseconds serialOutputReaderWait{5000};
    // How long a program write waits for the programmer to take its input, and then again to
    // end once its input is closed.
    std::chrono::milliseconds programWriteLimit{30000};
};

// The runs of the chip maker's programmer, each a child process started in the staging
// directory with two reader threads on its output streams. Before each run the staging directory
// must still be the one that was made: one put in its place raises IOFailure.
class Programmer {
public:
    // "-s": the serial number from the programmer's first output line, or none after the
    // diagnostic lines on standard error (also when the directory is gone). A child that cannot
    // be started raises IOFailure.
    static std::optional<std::string> readSerialNumber(const platform::PrivateDirectory& exeDir,
                                                       const ProgrammerSettings& settings = {});

    // "-y" programNumber, with programText on the child's standard input: the child's exit
    // status, or none when it did not take its input or end in time (it is left running).
    // A child that ended before taking the whole text gives its status too when that is not 0;
    // with status 0 it raises IOFailure, as do a child that cannot be started and a failure
    // writing or closing its input.
    static std::optional<std::int32_t> writeProgram(const platform::PrivateDirectory& exeDir,
                                                    std::int32_t programNumber, const std::string& programText,
                                                    const ProgrammerSettings& settings = {});
};

}  // namespace rq7150
