#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace rq7150 {

// The directory from which the programmer runs: made new for each run directly in a
// temporary directory, named "rq_" and a random unsigned 64-bit number, holding the two
// embedded data files. It is never deleted.
class StagingDirectory {
public:
    using EmbeddedFileLookup = std::function<std::span<const std::uint8_t>(std::string_view name)>;

    // Makes the directory in tempRoot and writes both files into it; returns its absolute path.
    // Raises Failure "Unable to create temp directory: ..." or "Unable to create a temporary
    // directory for staging files", MissingResourceFailure for a file the lookup lacks, and
    // IOFailure when a file cannot be written.
    static std::filesystem::path create(const std::filesystem::path& tempRoot);
    static std::filesystem::path create(const std::filesystem::path& tempRoot, const EmbeddedFileLookup& lookup);
};

}  // namespace rq7150
