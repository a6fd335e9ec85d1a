#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace rq7150::platform {

enum class FileAccess { OwnerReadWrite, OwnerExecutable };

// A directory made new for its owner alone, held open from its creation until the object goes,
// so that what runs from it is what was written into it, even in a parent directory where other
// users may rename entries (a world-writable one without the sticky bit, a Windows TEMP whose
// parent grants delete-child).
//
// POSIX: the object holds the directory's descriptor; checkUnchanged compares the path with it,
// and a child started in it enters it through the descriptor (Process).
// Windows: the object holds the directory and every file written into it open, sharing them for
// reading only: nobody can delete, rename or write them meanwhile, while programs in it still run.
//
// Move-only; nothing is deleted when the object goes.
class PrivateDirectory {
public:
    // Creates the directory for the current user alone (mode 0700; on Windows an access list
    // with that user only, who is also its owner) and opens it. None when an entry of that name
    // exists already. IOFailure for any other failure, also when what the path opens is not a
    // directory of the current user's alone.
    static std::optional<PrivateDirectory> create(const std::filesystem::path& path);

    ~PrivateDirectory();
    PrivateDirectory(PrivateDirectory&& other) noexcept;
    PrivateDirectory& operator=(PrivateDirectory&& other) noexcept;
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    // Absolute, as created.
    const std::filesystem::path& path() const noexcept { return path_; }

    // Creates (or empties) the file of that name in the directory and writes all of content
    // into it, readable and writable by its owner only, and runnable by its owner with
    // OwnerExecutable. The file is closed in any case (and on Windows opened again to be held);
    // raises IOFailure, for a failed write the write's failure even when the close fails too.
    void writeFile(std::string_view name, std::span<const std::uint8_t> content, FileAccess access);

    // IOFailure unless the path still names this very directory, a directory of the current
    // user's alone (POSIX: same device and inode as the descriptor, owner and mode 0700).
    void checkUnchanged() const;

    // The directory's descriptor (POSIX) or handle (Windows), for Process.
    std::intptr_t nativeHandle() const noexcept { return handle_; }

private:
    PrivateDirectory(std::filesystem::path path, std::intptr_t handle) noexcept;
    void close() noexcept;

    std::filesystem::path path_;
    std::intptr_t handle_ = -1;
    // Windows: the files written, held open until the object goes. Empty on POSIX.
    std::vector<std::intptr_t> heldFiles_;
};

}  // namespace rq7150::platform
