#include "platform/Pipe.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "common/IOFailure.h"

namespace rq7150::platform {
namespace {

[[noreturn]] void raisePipeFailure(int error) {
    throw IOFailure("Unable to create pipe: " + std::generic_category().message(error));
}

// A pipe end must never be 0, 1 or 2 (possible when our own standard streams are closed):
// making it a child's standard stream would then leave it close-on-exec.
template <typename End>
End aboveStandardStreams(End end) {
    const int descriptor = static_cast<int>(end.handle());
    if (descriptor > STDERR_FILENO) return end;
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) raisePipeFailure(errno);
    return End(moved);  // the original closes with end
}

}  // namespace

Pipe Pipe::create() {
    int ends[2];
    // Close-on-exec from the start: no other child may inherit an end, or the reader of this
    // pipe would not see the end of the stream until that other child ends too.
    if (::pipe2(ends, O_CLOEXEC) < 0) raisePipeFailure(errno);
    InputPipe readEnd(ends[0]);
    OutputPipe writeEnd(ends[1]);
    readEnd = aboveStandardStreams(std::move(readEnd));
    writeEnd = aboveStandardStreams(std::move(writeEnd));
    return Pipe{std::move(readEnd), std::move(writeEnd)};
}

}  // namespace rq7150::platform
