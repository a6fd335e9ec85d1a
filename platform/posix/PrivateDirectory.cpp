#include "platform/PrivateDirectory.h"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/IOFailure.h"

namespace rq7150::platform {
namespace {

[[noreturn]] void raiseFailure(const std::filesystem::path& path, int error) {
    throw IOFailure(path.string() + ": " + std::generic_category().message(error));
}

bool isPrivateDirectory(const struct stat& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == S_IRWXU;
}

}  // namespace

void PrivateDirectory::close() noexcept {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

std::optional<PrivateDirectory> PrivateDirectory::create(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), S_IRWXU) != 0) {
        if (errno == EEXIST) return std::nullopt;
        raiseFailure(path, errno);
    }
    // Opened at once and from then on used through the descriptor only. Another user who could
    // move the new directory aside in the moment between could only put one of theirs in its
    // place, which the owner check below refuses (and a link, which O_NOFOLLOW refuses).
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) raiseFailure(path, errno);
    PrivateDirectory directory(path, descriptor);
    // The umask may have taken bits of 0700 away.
    if (::fchmod(descriptor, S_IRWXU) != 0) raiseFailure(path, errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) raiseFailure(path, errno);
    if (!isPrivateDirectory(status)) throw IOFailure(path.string() + ": not a directory of this user's alone");
    return directory;
}

void PrivateDirectory::writeFile(std::string_view name, std::span<const std::uint8_t> content, FileAccess access) {
    const std::filesystem::path path = path_ / name;
    const mode_t mode = access == FileAccess::OwnerExecutable ? S_IRWXU : (S_IRUSR | S_IWUSR);
    // Relative to the descriptor: into this directory, whatever its path names by now.
    const int descriptor = ::openat(static_cast<int>(handle_), std::string(name).c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (descriptor < 0) raiseFailure(path, errno);
    int writeError = 0;
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t count = ::write(descriptor, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            writeError = errno;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // An existing file keeps its mode through O_TRUNC; ours is set either way.
    if (writeError == 0 && ::fchmod(descriptor, mode) < 0) writeError = errno;
    const int closeResult = ::close(descriptor);
    const int closeError = errno;
    if (writeError != 0) raiseFailure(path, writeError);
    if (closeResult < 0 && closeError != EINTR) raiseFailure(path, closeError);
}

void PrivateDirectory::checkUnchanged() const {
    struct stat held {};
    struct stat named {};
    if (::fstat(static_cast<int>(handle_), &held) != 0) raiseFailure(path_, errno);
    // lstat: a link put in the directory's place is not the directory either.
    if (::lstat(path_.c_str(), &named) != 0) raiseFailure(path_, errno);
    if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        throw IOFailure(path_.string() + ": no longer the directory that was made there");
    }
    if (!isPrivateDirectory(held)) throw IOFailure(path_.string() + ": no longer a directory of this user's alone");
}

}  // namespace rq7150::platform
