#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/SafeMap.h"
#include "platform/PrivateDirectory.h"

namespace rq7150 {

// The updater's main class: one run of the update, its status lines and its device operations.
class Update7150 {
public:
    // Entry of the process: makes an Update7150 and runs update with the arguments.
    static void main(const std::vector<std::string>& args);

    // One whole run. Returns only after step 21; every failure after the options were read
    // ends the process from here with status 4, 5, 6 or 7.
    void update(const std::vector<std::string>& args);

    static void writeStatusRunning(std::int32_t step, const std::string& msg);
    static void writeStatusFailed(const std::string& msg);
    static void writeStatusOk();

    // Reads the attached device's serial number through the staged programmer ("-s");
    // none after a diagnostic line on standard error.
    static std::optional<std::string> getAttachedModuleSN(const platform::PrivateDirectory& exeDir);

    // Writes one program through the staged programmer ("-y" n); its exit status, or none when
    // it has not ended within 30 seconds of the close of its standard input.
    static std::optional<std::int32_t> writeFirmwareProgram(const platform::PrivateDirectory& exeDir,
                                                            std::int32_t programNumber, const std::string& programText);

    // Posts one result report; never raises and never prints.
    static void sendServerUpdateStatus(const std::optional<std::string>& serialNumber, const std::string& statusWord,
                                       const std::string& message, const std::string& firmwareVersion,
                                       const std::string& writeRecord, const SafeMap& options) noexcept;
};

}  // namespace rq7150
