#pragma once

#include <chrono>
#include <string_view>

#include "BuildSettings.h"

namespace rq7150 {

// Texts and limits of the updater itself; the device's and service's facts are in RQ7150Constants.
struct Constants {
    // The project's version (build setting).
    static constexpr std::string_view updaterVersion = RQ7150_BUILD_UPDATER_VERSION;
    static constexpr std::string_view startLine =
        "Quorvane RQ7150 firmware updater started, updater version " RQ7150_BUILD_UPDATER_VERSION;
    static constexpr int maxStep = 21;
    static constexpr std::string_view defaultRequestedRevision = "latest";

    // Options of the command line.
    static constexpr std::string_view optionServer = "server";
    static constexpr std::string_view optionNoUpdateRecord = "no-update-record";
    static constexpr std::string_view optionRevisionNames[] = {"rev", "ver", "v", "r"};

    // Read limit of the package request (the HTTP client's own limits are in its settings).
    static constexpr std::chrono::milliseconds packageReadLimit{30000};
};

}  // namespace rq7150
