#include "platform/Process.h"

#include "common/IllegalStateFailure.h"

namespace rq7150::platform {

// What every OS does alike; starting, waiting and the pipes are each OS's own.

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& workingDirectory)
    : Process(program, arguments, workingDirectory, -1) {}

bool Process::tookWholeInput() {
    {
        std::lock_guard<std::mutex> guard(waitLock_);
        if (!exitStatus_) throw IllegalStateFailure("The child's input can be judged only once it has ended");
    }
    return inputWrittenWhileRunning_ && !inputLeftUnread();
}

std::int32_t Process::waitForExit() {
    std::lock_guard<std::mutex> guard(waitLock_);
    collectExit(true);
    return *exitStatus_;
}

}  // namespace rq7150::platform
