#pragma once

#include <filesystem>
#include <string>

namespace rq7150::standin {

// The simulated device's state in a directory: its program locations as program-00.hex to
// program-15.hex, and how often its serial number has been read.
class SimulatedDevice {
public:
    static constexpr int programCount = 16;

    explicit SimulatedDevice(std::filesystem::path stateDir);

    // Counts one more reading and gives its number, starting at 1.
    int countSerialReading();
    // Stores the program text in location n (0 to 15), replacing what was there.
    void storeProgram(int location, const std::string& programText);

    static std::filesystem::path programFile(const std::filesystem::path& stateDir, int location);

private:
    std::filesystem::path stateDir_;
};

}  // namespace rq7150::standin
