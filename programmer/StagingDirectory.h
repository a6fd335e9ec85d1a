#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "platform/PrivateDirectory.h"

namespace rq7150 {

// The directory from which the programmer runs: made new for each run directly in a
// temporary directory, named "rq_" and a random unsigned 64-bit number, holding the two
// embedded data files. The run holds it until it ends (see PrivateDirectory), so that the
// programmer it runs is the one staged; it is never deleted.
class StagingDirectory {
public:
    using EmbeddedFileLookup = std::function<std::span<const std::uint8_t>(std::string_view name)>;

    // Makes the directory in tempRoot and writes both files into it; gives it held, by its
    // absolute path. Raises Failure "Unable to create temp directory: ..." or "Unable to create a
    // temporary directory for staging files", MissingResourceFailure for a file the lookup lacks,
    // and IOFailure when a file cannot be written.
    static platform::PrivateDirectory create(const std::filesystem::path& tempRoot);
    static platform::PrivateDirectory create(const std::filesystem::path& tempRoot, const EmbeddedFileLookup& lookup);
};

}  // namespace rq7150
