/*
 * Opens, writes, sets the mode and closes, and only then throws the first error kept, so a failed
 * write or mode change still releases the descriptor.
 */
#include "platform/WholeFile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/IOFailure.h"

namespace rq7150::platform {
namespace {

// The error number comes in as an argument because building the message could change errno.
[[noreturn]] void raiseFileFailure(const std::filesystem::path& path, int error) {
    throw IOFailure(path.string() + ": " + std::generic_category().message(error));
}

}  // namespace

void writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> content, FileAccess access) {
    const mode_t mode = access == FileAccess::OwnerExecutable ? S_IRWXU : (S_IRUSR | S_IWUSR);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (descriptor < 0) raiseFileFailure(path, errno);
    int writeError = 0;
    std::size_t written = 0;
    while (written < content.size()) {
        // One call may take only part: if 4 of 10 bytes go out, the next starts at offset 4 with 6
        // left.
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
    if (writeError != 0) raiseFileFailure(path, writeError);
    // On Linux the descriptor is already released when close reports EINTR, so that counts as
    // success and is not retried.
    if (closeResult < 0 && closeError != EINTR) raiseFileFailure(path, closeError);
}

}  // namespace rq7150::platform
