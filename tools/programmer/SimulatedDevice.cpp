/*
 * Keeps the simulated device's state as small files in one directory, so that it outlives the
 * process and successive runs continue from it. The constructor creates the directory, and both
 * writers go through replaceFile.
 */
#include "SimulatedDevice.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace rq7150::standin {
namespace {

// Written under a temporary name first, so that a reader never sees half a file.
void replaceFile(const std::filesystem::path& file, const std::string& content) {
    const std::filesystem::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closed by hand so that an error in the final flush shows in the stream state before the
        // rename; the destructor would swallow it.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file);
}

}  // namespace

SimulatedDevice::SimulatedDevice(std::filesystem::path stateDir) : stateDir_(std::move(stateDir)) {
    std::filesystem::create_directories(stateDir_);
}

int SimulatedDevice::countSerialReading() {
    const std::filesystem::path counterFile = stateDir_ / "serial-readings.txt";
    // Stays 0 when the file does not exist yet, which makes the first reading number 1.
    int readings = 0;
    {
        std::ifstream in(counterFile);
        in >> readings;
    }
    ++readings;
    replaceFile(counterFile, std::to_string(readings) + "\n");
    return readings;
}

void SimulatedDevice::storeProgram(int location, const std::string& programText) {
    replaceFile(programFile(stateDir_, location), programText);
}

std::filesystem::path SimulatedDevice::programFile(const std::filesystem::path& stateDir, int location) {
    char name[32];
    // Two digits with a leading zero, so location 7 becomes program-07.hex.
    std::snprintf(name, sizeof name, "program-%02d.hex", location);
    return stateDir / name;
}

}  // namespace rq7150::standin
