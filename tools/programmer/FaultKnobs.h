#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rq7150::standin {

// The stand-in's settings and fault knobs, all taken from environment variables (the help
// text lists them). A knob for program locations holds "n:value" pairs separated by commas,
// n a location or "*" for every one.
class FaultKnobs {
public:
    static FaultKnobs fromEnvironment();

    std::filesystem::path deviceDir;
    bool unplugged = false;
    bool devBoardLines = false;

    // Serial reading ("-s").
    std::vector<std::string> serialSequence;  // one per reading, the last one repeating
    std::optional<std::string> serialFirstLine;
    bool serialSilent = false;
    int serialExitStatus = 0;
    std::chrono::milliseconds serialDelay{0};
    // After the first reading, the directory it runs in moved aside and a copy put in its place.
    bool swapStagingDirectory = false;

    // Program writes ("-y" n).
    int programExitStatus(int location) const;
    std::chrono::milliseconds delayBeforeInput(int location) const;
    std::chrono::milliseconds delayAfterInput(int location) const;
    bool readsInput(int location) const;
    // How many bytes of the input to read before ending; none: all of it.
    std::optional<long long> inputReadLimit(int location) const;
    int chatterLines(int location) const;

private:
    std::optional<long long> valueFor(const std::string& pairs, int location) const;

    std::string programExit_;
    std::string delayBefore_;
    std::string delayAfter_;
    std::string noRead_;
    std::string readLimit_;
    std::string chatter_;
};

}  // namespace rq7150::standin
