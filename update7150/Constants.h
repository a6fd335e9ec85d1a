#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace rq7150 {

// Texts and limits of the updater itself; the device's and service's facts are in RQ7150Constants.
struct Constants {
    static constexpr std::string_view updaterVersion = "0.3";
    static constexpr std::string_view startLine = "Quorvane RQ7150 firmware updater started, updater version 0.3";
    static constexpr int maxStep = 21;
    static constexpr std::string_view defaultRequestedRevision = "latest";

    // Options of the command line.
    static constexpr std::string_view optionServer = "server";
    static constexpr std::string_view optionNoUpdateRecord = "no-update-record";
    static constexpr std::string_view optionRevisionNames[] = {"rev", "ver", "v", "r"};

    // Programmer runs.
    static constexpr std::chrono::milliseconds serialOutputReaderWait{5000};
    static constexpr std::chrono::seconds programWriteLimit{30};
    // Our own bound on a serial reading whose programmer never ends: twice the write limit,
    // ample for a programmer that only reads the device's serial number.
    static constexpr std::chrono::seconds serialReadingLimit{60};

    // HTTP time limits.
    static constexpr std::chrono::milliseconds connectLimit{10000};
    static constexpr std::chrono::milliseconds defaultReadLimit{60000};
    static constexpr std::chrono::milliseconds packageReadLimit{30000};

    // The largest answer body that is kept, its content coding undone: about 350 times the
    // largest package of real programs and 3 times one of 16 programs of 1 MiB, yet small
    // enough that an answer which inflates without end cannot exhaust the updater's memory.
    static constexpr std::size_t largestAnswerBody = std::size_t{64} << 20;
};

}  // namespace rq7150
