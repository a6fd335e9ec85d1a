#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace rq7150::platform {

enum class FileAccess { OwnerReadWrite, OwnerExecutable };

// Creates (or empties) the file and writes all of content into it, readable and writable by
// its owner only, and runnable by its owner with OwnerExecutable. The file is closed in any
// case; raises IOFailure, for a failed write the write's failure even when the close fails too.
void writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> content, FileAccess access);

}  // namespace rq7150::platform
