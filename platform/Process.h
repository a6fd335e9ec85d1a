#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/InputPipe.h"
#include "platform/OutputPipe.h"
#include "platform/PrivateDirectory.h"

namespace rq7150::platform {

// A child process started from a program file, never through a shell: the program path and
// every argument reach the child exactly as given, blanks and quotes included. The child gets
// the working directory given, our environment, and three pipes as its standard streams.
//
// Exit status: the child's exit code as a signed 32-bit number; a POSIX child ended by a
// signal reads as 128 + the signal number, as shells report it.
//
// Destroying the object never stops the child: a child still running is left running.
class Process {
public:
    // Raises IOFailure when the child cannot be started (missing or unrunnable program file,
    // missing working directory).
    Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& workingDirectory);
    // The same in a held directory, where a relative program is found. On POSIX the child
    // enters the directory through its descriptor and runs the program from there, so that
    // whatever its path names by then cannot take its place.
    Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const PrivateDirectory& workingDirectory);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The child's standard input.
    OutputPipe& input() noexcept { return input_; }
    // The child's standard output and standard error, shared with whoever reads them.
    const std::shared_ptr<InputPipe>& output() const noexcept { return output_; }
    const std::shared_ptr<InputPipe>& errorOutput() const noexcept { return errorOutput_; }

    // Waits for the child's end and gives its exit status.
    std::int32_t waitForExit();
    // Waits at most limit; none when the child is still running then.
    std::optional<std::int32_t> waitForExit(std::chrono::milliseconds limit);

    std::int64_t id() const noexcept { return id_; }

private:
    // heldDirectory: the working directory's descriptor or handle, or -1 for none.
    Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& workingDirectory, std::intptr_t heldDirectory);

    // Non-blocking look at the child; keeps the status once the child has ended.
    bool collectExit(bool block);

    std::int64_t id_;
    // The system's handle of the child: on Windows the process handle, owned by this object
    // (held, it keeps id_ from being reused); on POSIX the pid.
    std::intptr_t processHandle_ = -1;
    OutputPipe input_;
    std::shared_ptr<InputPipe> output_;
    std::shared_ptr<InputPipe> errorOutput_;
    std::mutex waitLock_;
    std::optional<std::int32_t> exitStatus_;
};

}  // namespace rq7150::platform
