#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

    // The child's standard input, to close it unwritten; text goes in through writeInput.
    OutputPipe& input() noexcept { return input_; }

    // Writes text as the child's whole standard input and closes it. We hold the input pipe's
    // reading end as well, so the write never fails merely because the child has gone: it
    // watches for the child's end instead and stops writing then. False when the child, still
    // running, has not taken all of text by the deadline (part may have gone; the input stays
    // open). Raises IOFailure.
    bool writeInput(std::string_view text, std::chrono::steady_clock::time_point deadline);

    // Once a wait has given the child's exit status: whether the child took its whole input,
    // that is it was still running when the last byte went into the pipe, and nothing was left
    // unread in the pipe when it ended. Raises IOFailure.
    bool tookWholeInput();
    // The child's standard output and standard error, shared with whoever reads them.
    const std::shared_ptr<InputPipe>& output() const noexcept { return output_; }
    const std::shared_ptr<InputPipe>& errorOutput() const noexcept { return errorOutput_; }

    // Waits for the child's end and gives its exit status.
    std::int32_t waitForExit();
    // Waits at most limit; none when the child is still running then.
    std::optional<std::int32_t> waitForExit(std::chrono::milliseconds limit);

    std::int64_t id() const noexcept { return id_; }

    // Ends the child at once when it is still running and waits for its end. The updater never
    // stops a child (a programmer past its limit is left running); tests end theirs with it, so
    // that none outlives a test that failed.
    void terminate();

private:
    // heldDirectory: the working directory's descriptor or handle, or -1 for none.
    Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& workingDirectory, std::intptr_t heldDirectory);

    // Non-blocking look at the child; keeps the status once the child has ended.
    bool collectExit(bool block);
    // Whether bytes of the child's input are still in the pipe. Raises IOFailure.
    bool inputLeftUnread();

    std::int64_t id_;
    // The system's handle of the child: on Windows the process handle, owned by this object
    // (held, it keeps id_ from being reused); on POSIX the pid.
    std::intptr_t processHandle_ = -1;
    OutputPipe input_;
    // Our own, never inherited, handle on the reading end of the child's standard input: the
    // pipe outlives the child, and what it left unread can be counted.
    InputPipe inputReadEnd_{-1};
    // False once the child has been seen to end while writeInput still had bytes to write.
    bool inputWrittenWhileRunning_ = true;
    std::shared_ptr<InputPipe> output_;
    std::shared_ptr<InputPipe> errorOutput_;
    std::mutex waitLock_;
    std::optional<std::int32_t> exitStatus_;
};

}  // namespace rq7150::platform
