#pragma once

#include <filesystem>

namespace rq7150::platform {

// The system's temporary directory. Not checked: a missing one shows when something is
// created in it.
std::filesystem::path systemTempDirectory();

}  // namespace rq7150::platform
