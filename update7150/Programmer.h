#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/PrivateDirectory.h"
#include "update7150/Constants.h"

namespace rq7150 {

// What a run of the programmer may vary; the defaults are the updater's own.
struct ProgrammerSettings {
    // The program to run; none: the staged programmer in the staging directory.
    std::optional<std::filesystem::path> programPath;
    // How long a serial reading waits for the programmer to end.
    std::chrono::milliseconds serialReadingLimit = Constants::serialReadingLimit;
    // How long a serial reading then waits for the programmer's output to be read.
    std::chrono::milliseconds serialOutputReaderWait = Constants::serialOutputReaderWait;
    // How long a program write waits for the programmer to take its input, and then again to
    // end once its input is closed.
    std::chrono::milliseconds programWriteLimit = Constants::programWriteLimit;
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
    // A child that cannot be started, or a failure writing or closing its input (for instance
    // a child that ended without reading it), raises IOFailure.
    static std::optional<std::int32_t> writeProgram(const platform::PrivateDirectory& exeDir, std::int32_t programNumber,
                                                    const std::string& programText,
                                                    const ProgrammerSettings& settings = {});
};

}  // namespace rq7150
