#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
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
    int descriptor() const noexcept { return descriptor_; }

    // Waits at most until the deadline for the child's end; true when it has ended.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) const {
        for (;;) {
            const auto remaining =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{descriptor_, POLLIN, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(remaining.count(), 0)));
            if (ready > 0) return true;
            if (ready == 0) return false;
            if (errno != EINTR)
                throw IOFailure("Unable to wait for child process: " + std::generic_category().message(errno));
        }
    }

private:
    int descriptor_ = -1;
};

// RAII owners of the spawn attribute objects.
class SpawnActions {
public:
    SpawnActions() {
        if (const int error = ::posix_spawn_file_actions_init(&actions_))
            throw std::system_error(error, std::generic_category());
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
        if (const int error = ::posix_spawnattr_init(&attributes_))
            throw std::system_error(error, std::generic_category());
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

[[noreturn]] void raiseInputFailure(int error) {
    throw IOFailure("Unable to write to the child's input: " + std::generic_category().message(error));
}

// Milliseconds for one poll: what is left until the deadline, at least 0, at most cap.
int pollMilliseconds(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds cap) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, cap.count()));
}

std::int32_t statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

}  // namespace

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
    check(
        ::posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(inputPipe.readEnd.handle()), STDIN_FILENO));
    check(::posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(outputPipe.writeEnd.handle()),
                                             STDOUT_FILENO));
    check(::posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(errorPipe.writeEnd.handle()),
                                             STDERR_FILENO));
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
    // Close-on-exec like every end of ours: no other child holds the input pipe open.
    inputReadEnd_ = std::move(inputPipe.readEnd);
    output_ = std::make_shared<InputPipe>(std::move(outputPipe.readEnd));
    errorOutput_ = std::make_shared<InputPipe>(std::move(errorPipe.readEnd));
    // The child's ends of its output pipes close here with the Pipe objects, so that only the
    // child holds them and our readers see their end when the child ends.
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
        if (errno != EINTR)
            throw IOFailure("Unable to wait for child process: " + std::generic_category().message(errno));
    }
}

bool Process::writeInput(std::string_view text, std::chrono::steady_clock::time_point deadline) {
    if (!input_.isOpen()) throw IOFailure("Stream closed");
    const int descriptor = static_cast<int>(input_.handle());
    // Non-blocking, so that while the pipe is full we can watch for the child's end and the
    // deadline at the same time.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) raiseInputFailure(errno);
    // Opened under the lock that every reaping takes: a pid not yet reaped cannot have gone to
    // another process meanwhile.
    std::optional<ExitDescriptor> exitDescriptor;
    bool reapedAlready = false;
    {
        std::lock_guard<std::mutex> guard(waitLock_);
        reapedAlready = exitStatus_.has_value();
        if (!reapedAlready) exitDescriptor.emplace(static_cast<pid_t>(id_));
    }
    const auto hasEnded = [&] {
        std::lock_guard<std::mutex> guard(waitLock_);
        return collectExit(false);
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) raiseInputFailure(errno);
        // The pipe is full. Bytes still to write while the child has ended mean that it did not
        // take its whole input, however the race between its end and our writes went: the pipe
        // stays open (we hold its reading end), so nothing is lost by stopping here.
        bool ended = reapedAlready;
        if (!ended && exitDescriptor->isOpen()) {
            pollfd entries[2] = {{descriptor, POLLOUT, 0}, {exitDescriptor->descriptor(), POLLIN, 0}};
            const int ready = ::poll(entries, 2, pollMilliseconds(deadline, std::chrono::milliseconds(60'000)));
            if (ready < 0 && errno != EINTR) raiseInputFailure(errno);
            ended = ready > 0 && entries[1].revents != 0;
        } else if (!ended) {
            // Without a descriptor for the child's end: look at it between short waits for room.
            pollfd entry{descriptor, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, pollMilliseconds(deadline, std::chrono::milliseconds(10)));
            if (ready < 0 && errno != EINTR) raiseInputFailure(errno);
            ended = ready == 0 && hasEnded();
        }
        if (ended) {
            inputWrittenWhileRunning_ = false;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    input_.close();
    return true;
}

bool Process::inputLeftUnread() {
    int unread = 0;
    if (::ioctl(static_cast<int>(inputReadEnd_.handle()), FIONREAD, &unread) < 0) {
        throw IOFailure("Unable to look into the child's input: " + std::generic_category().message(errno));
    }
    return unread != 0;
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

void Process::terminate() {
    std::lock_guard<std::mutex> guard(waitLock_);
    // Once reaped, the pid may belong to another process by now.
    if (collectExit(false)) return;
    ::kill(static_cast<pid_t>(processHandle_), SIGKILL);
    collectExit(true);
}

}  // namespace rq7150::platform
