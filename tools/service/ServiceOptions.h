#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rq7150::service {

// The local update service's command line: where it listens, what it answers and the faults it
// is told to show.
struct ServiceOptions {
    int port = 0;
    std::filesystem::path keyFile;
    std::optional<std::filesystem::path> programsDir;
    std::size_t programBytes = 256;
    int programCount = 16;
    std::string firmwareRev = "1.0.0";
    std::optional<std::filesystem::path> reportsFile;
    std::optional<std::filesystem::path> requestsFile;
    // Each report waits this long before it is recorded and answered, so that a client that
    // goes on before its report was taken is seen to do so every time.
    int reportDelayMs = 0;

    // Faults of the package request.
    std::optional<int> status;
    std::string statusBody;
    std::optional<std::string> shortBody;
    int delayMs = 0;
    int stallMs = 0;
    bool close = false;
    bool gzip = false;
    // Layers of gzip coding of the package answer; --gzip is one.
    int gzipLayers = 0;
    // A gzip-coded answer that inflates to this many MiB, for the package request or for reports.
    std::optional<int> gzipBombMiB;
    std::optional<int> reportBombMiB;
    std::optional<std::string> charset;
    std::optional<std::filesystem::path> payloadFile;
    bool wrongMarker = false;
    bool wrongSerial = false;
    bool wrongTimestamp = false;

    // Stop serving once standard input reaches its end, so a test that dies takes the service with it.
    bool untilStdinCloses = false;
    bool help = false;

    // InvalidInputFailure for an unknown option, a missing value or a value out of range.
    static ServiceOptions parse(const std::vector<std::string>& args, std::filesystem::path defaultKeyFile);
    static std::string helpText();
};

}  // namespace rq7150::service
