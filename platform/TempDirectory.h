#pragma once

#include <filesystem>

namespace rq7150::platform {

// The system's temporary directory. Not checked: a missing one shows when something is
// created in it.
std::filesystem::path systemTempDirectory();

// Creates the directory, accessible to its owner only. False when an entry of that name exists
// already; raises IOFailure for any other failure.
bool createPrivateDirectory(const std::filesystem::path& path);

}  // namespace rq7150::platform
