#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/IOFailure.h"
#include "platform/Pipe.h"

extern char** environ;

namespace rq7150::platform {
namespace {

// A descriptor that becomes readable when the child ends (Linux 5.3 and later), owned; on other
// systems, or older kernels, it owns nothing and the wait falls back to looking at intervals.
class ExitDescriptor {
public:
    explicit ExitDescriptor([[maybe_unused]] pid_t pid) {
#if defined(SYS_pidfd_open)
        descriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    }
    ~ExitDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    ExitDescriptor(const ExitDescriptor&) = delete;
    ExitDescriptor& operator=(const ExitDescriptor&) = delete;

    bool isOpen() const noexcept { return descriptor_ >= 0; }

    // Waits at most until the deadline for the child's end; true when it has ended.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) const {
        for (;;) {
            const auto remaining =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{descriptor_, POLLIN, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(remaining.count(), 0)));
            if (ready > 0) return true;
            if (ready == 0) return false;
            if (errno != EINTR) throw IOFailure("Unable to wait for child process: " + std::generic_category().message(errno));
        }
    }

private:
    int descriptor_ = -1;
};

// RAII owners of the spawn attribute objects.
class SpawnActions {
public:
    SpawnActions() {
        if (const int error = ::posix_spawn_file_actions_init(&actions_)) throw std::system_error(error, std::generic_category());
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        if (const int error = ::posix_spawnattr_init(&attributes_)) throw std::system_error(error, std::generic_category());
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() noexcept { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

std::string startFailureText(const std::filesystem::path& program, const std::filesystem::path& workingDirectory,
                             int error) {
    return "Unable to start program '" + program.string() + "' in directory '" + workingDirectory.string() +
           "': " + std::generic_category().message(error);
}

std::int32_t statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

}  // namespace

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& workingDirectory)
    : Process(program, arguments, workingDirectory, -1) {}

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const PrivateDirectory& workingDirectory)
    : Process(program, arguments, workingDirectory.path(), workingDirectory.nativeHandle()) {}

Process::Process(const std::filesystem::path& givenProgram, const std::vector<std::string>& arguments,
                 const std::filesystem::path& workingDirectory, std::intptr_t heldDirectory)
    : id_(-1), input_(-1) {
    // A relative program lies in the working directory, where the child looks for it once it has
    // entered that directory; it shows (in its first argument and in messages) by its full path.
    const std::filesystem::path program = givenProgram.is_relative() ? workingDirectory / givenProgram : givenProgram;
    const std::filesystem::path executable = givenProgram.is_relative() ? "." / givenProgram : givenProgram;
    Pipe inputPipe = Pipe::create();
    Pipe outputPipe = Pipe::create();
    Pipe errorPipe = Pipe::create();

    SpawnActions actions;
    const auto check = [&](int error) {
        if (error) throw IOFailure(startFailureText(program, workingDirectory, error));
    };
    // dup2 clears close-on-exec on the child's copies; every other descriptor of ours is
    // close-on-exec and stays out of the child.
    check(::posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(inputPipe.readEnd.handle()), STDIN_FILENO));
    check(::posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(outputPipe.writeEnd.handle()), STDOUT_FILENO));
    check(::posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(errorPipe.writeEnd.handle()), STDERR_FILENO));
    if (heldDirectory >= 0) {
        check(::posix_spawn_file_actions_addfchdir_np(actions.get(), static_cast<int>(heldDirectory)));
    } else {
        check(::posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory.c_str()));
    }

    // We ignore SIGPIPE ourselves; the child starts with the default dispositions and no mask.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t noMask;
    sigemptyset(&noMask);
    check(::posix_spawnattr_setsigdefault(attributes.get(), &defaults));
    check(::posix_spawnattr_setsigmask(attributes.get(), &noMask));
    check(::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));

    std::vector<std::string> argumentTexts;
    argumentTexts.reserve(arguments.size() + 1);
    argumentTexts.push_back(program.string());
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // Started directly, never through a shell; a missing or unrunnable file, or a missing working
    // directory, comes back as the result.
    check(::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(), environ));
    id_ = pid;
    processHandle_ = pid;
    input_ = std::move(inputPipe.writeEnd);
    output_ = std::make_shared<InputPipe>(std::move(outputPipe.readEnd));
    errorOutput_ = std::make_shared<InputPipe>(std::move(errorPipe.readEnd));
    // The child's ends close here with the Pipe objects, so that only the child holds them.
}

Process::~Process() {
    // Reaps a child that has ended already; one still running is left running.
    try {
        std::lock_guard<std::mutex> guard(waitLock_);
        if (!exitStatus_) collectExit(false);
    } catch (...) {
    }
}

bool Process::collectExit(bool block) {
    if (exitStatus_) return true;
    int waitStatus = 0;
    for (;;) {
        const auto pid = static_cast<pid_t>(processHandle_);
        const pid_t result = ::waitpid(pid, &waitStatus, block ? 0 : WNOHANG);
        if (result == pid) {
            exitStatus_ = statusOf(waitStatus);
            return true;
        }
        if (result == 0) return false;
        if (errno != EINTR) throw IOFailure("Unable to wait for child process: " + std::generic_category().message(errno));
    }
}

std::int32_t Process::waitForExit() {
    std::lock_guard<std::mutex> guard(waitLock_);
    collectExit(true);
    return *exitStatus_;
}

std::optional<std::int32_t> Process::waitForExit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> guard(waitLock_);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (collectExit(false)) return exitStatus_;
    if (const ExitDescriptor exitDescriptor(static_cast<pid_t>(id_)); exitDescriptor.isOpen()) {
        if (!exitDescriptor.waitUntil(deadline)) return std::nullopt;
        collectExit(true);
        return exitStatus_;
    }
    // waitpid has no time limit: look often at first, then every 10 ms.
    auto pause = std::chrono::microseconds(200);
    while (!collectExit(false)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
    return exitStatus_;
}

}  // namespace rq7150::platform
