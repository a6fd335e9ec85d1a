#include "platform/Process.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <string_view>
#include <utility>

#include <windows.h>
#include <bcrypt.h>

#include "common/IOFailure.h"
#include "platform/windows/CurrentUserOnlyAccess.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

class OwnedHandle {
public:
    OwnedHandle() noexcept = default;
    explicit OwnedHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE get() const noexcept { return handle_; }
    std::intptr_t release() noexcept { return reinterpret_cast<std::intptr_t>(std::exchange(handle_, nullptr)); }

private:
    HANDLE handle_ = nullptr;
};

// One pipe to a child's standard stream. Our end is overlapped, so that writing to a child
// that does not read can be given up at a deadline; the child's end is synchronous, as
// programs expect of their standard streams, and inheritable, so that it can go on the
// child's inherit list. A named pipe is the only kind that allows the two ends to differ.
struct ChildPipe {
    OwnedHandle ourEnd;
    OwnedHandle childEnd;
};

enum class ChildSide { Reads, Writes };

[[noreturn]] void raisePipeFailure(DWORD error) {
    throw IOFailure("Unable to create pipe: " + WindowsText::errorText(error));
}

// 128 bits from the system's strong random source: another local user who could predict the
// name could create the pipe first, or connect to it first, and make the child's start fail.
std::wstring randomPipeName() {
    std::array<unsigned char, 16> bits{};
    const NTSTATUS drawn =
        BCryptGenRandom(nullptr, bits.data(), static_cast<ULONG>(bits.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(drawn)) throw IOFailure("Unable to create pipe: the random source failed");
    constexpr std::wstring_view digits = L"0123456789abcdef";
    std::wstring name = L"\\\\.\\pipe\\rq7150-";
    for (const unsigned char bit : bits) {
        name += digits[bit >> 4];
        name += digits[bit & 0x0F];
    }
    return name;
}

ChildPipe makeChildPipe(ChildSide side) {
    const DWORD direction = side == ChildSide::Reads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND;
    const DWORD overlapped = side == ChildSide::Reads ? FILE_FLAG_OVERLAPPED : 0;
    const std::wstring name = randomPipeName();
    // The first instance only, one in all, local clients only, and open to the current user
    // alone: nobody can have made the name ahead of us, and nobody else can connect to it.
    CurrentUserOnlyAccess currentUserOnly;
    OwnedHandle ourEnd(CreateNamedPipeW(name.c_str(), direction | overlapped | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                        65536, 65536, 0, currentUserOnly.attributes()));
    if (ourEnd.get() == INVALID_HANDLE_VALUE) raisePipeFailure(GetLastError());
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const DWORD access =
        side == ChildSide::Reads ? (GENERIC_READ | FILE_WRITE_ATTRIBUTES) : (GENERIC_WRITE | FILE_READ_ATTRIBUTES);
    OwnedHandle childEnd(CreateFileW(name.c_str(), access, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    if (childEnd.get() == INVALID_HANDLE_VALUE) raisePipeFailure(GetLastError());
    return ChildPipe{std::move(ourEnd), std::move(childEnd)};
}

// One argument in the form that the C runtime's command-line parser (and CommandLineToArgvW)
// turns back into exactly this text: quoted when it is empty or holds blanks or quotes, a quote
// escaped by a backslash, and the backslashes before a quote doubled. Written by hand: the
// system offers only the parser, not its inverse.
void appendQuoted(std::wstring& commandLine, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        commandLine += argument;
        return;
    }
    commandLine += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        if (character == L'"') {
            commandLine.append(backslashes * 2 + 1, L'\\');
        } else {
            commandLine.append(backslashes, L'\\');
        }
        backslashes = 0;
        commandLine += character;
    }
    // Before the closing quote every backslash is doubled, so that none escapes it.
    commandLine.append(backslashes * 2, L'\\');
    commandLine += L'"';
}

std::wstring commandLineOf(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    // The program name follows simpler rules: quotes only group, backslashes are literal. A path
    // cannot hold a quote, so quoting it whole is enough.
    std::wstring commandLine = L"\"" + program.native() + L"\"";
    for (const std::string& argument : arguments) {
        commandLine += L' ';
        appendQuoted(commandLine, WindowsText::toWide(argument));
    }
    return commandLine;
}

std::string textOf(const std::filesystem::path& path) { return WindowsText::toUtf8(path.native()); }

// The attribute list that limits what the child inherits to its three standard streams.
class InheritList {
public:
    explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        if (!InitializeProcThreadAttributeList(list(), 1, 0, &size))
            throw IOFailure(WindowsText::errorText(GetLastError()));
        initialized_ = true;
        if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            throw IOFailure(WindowsText::errorText(GetLastError()));
        }
    }
    ~InheritList() {
        if (initialized_) DeleteProcThreadAttributeList(list());
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST list() noexcept {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    bool initialized_ = false;
};

HANDLE handleOf(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

// Waits for the handle at most the given milliseconds; true when it is signalled.
bool waitSignalled(HANDLE handle, DWORD milliseconds) {
    const DWORD result = WaitForSingleObject(handle, milliseconds);
    if (result == WAIT_OBJECT_0) return true;
    if (result == WAIT_TIMEOUT) return false;
    throw IOFailure("Unable to wait for child process: " + WindowsText::errorText(GetLastError()));
}

[[noreturn]] void raiseInputFailure(DWORD error) {
    throw IOFailure("Unable to write to the child's input: " + WindowsText::errorText(error));
}

// Milliseconds for one wait: what is left until the deadline, at least 0, at most a minute.
DWORD waitMilliseconds(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

}  // namespace

// The held directory cannot be moved or replaced while it is held, so its path is safe to use.
// A program named with neither a drive nor a root lies in it; one with a root alone (\dir\x.exe)
// stays on the current drive, as it would anywhere else.
Process::Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const PrivateDirectory& workingDirectory)
    : Process(program.has_root_path() ? program : workingDirectory.path() / program, arguments, workingDirectory.path(),
              workingDirectory.nativeHandle()) {}

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& workingDirectory, std::intptr_t /*heldDirectory*/)
    : id_(-1), input_(-1) {
    ChildPipe inputPipe = makeChildPipe(ChildSide::Reads);
    ChildPipe outputPipe = makeChildPipe(ChildSide::Writes);
    ChildPipe errorPipe = makeChildPipe(ChildSide::Writes);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inputPipe.childEnd.get();
    startup.StartupInfo.hStdOutput = outputPipe.childEnd.get();
    startup.StartupInfo.hStdError = errorPipe.childEnd.get();
    // Only these three are inherited, even though inheritance is on for the call: children
    // started at the same time by other threads never hold each other's pipes open.
    InheritList inheritList({inputPipe.childEnd.get(), outputPipe.childEnd.get(), errorPipe.childEnd.get()});
    startup.lpAttributeList = inheritList.list();

    std::wstring commandLine = commandLineOf(program, arguments);
    PROCESS_INFORMATION started{};
    // The program file is named exactly: no search along PATH, no shell.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, workingDirectory.c_str(), &startup.StartupInfo, &started)) {
        throw IOFailure("Unable to start program '" + textOf(program) + "' in directory '" + textOf(workingDirectory) +
                        "': " + WindowsText::errorText(GetLastError()));
    }
    CloseHandle(started.hThread);
    OwnedHandle child(started.hProcess);
    // Our own handle on the child's end of its input pipe, never inherited: the pipe stays
    // connected after the child has gone, and what it left unread can be counted.
    HANDLE inputReadEnd = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), inputPipe.childEnd.get(), GetCurrentProcess(), &inputReadEnd, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        // The child runs already; it is left running like any other, with its input closed.
        throw IOFailure("Unable to create pipe: " + WindowsText::errorText(GetLastError()));
    }
    inputReadEnd_ = InputPipe(reinterpret_cast<std::intptr_t>(inputReadEnd));
    id_ = started.dwProcessId;
    input_ = OutputPipe(inputPipe.ourEnd.release());
    output_ = std::make_shared<InputPipe>(outputPipe.ourEnd.release());
    errorOutput_ = std::make_shared<InputPipe>(errorPipe.ourEnd.release());
    processHandle_ = child.release();
    // The child's ends close here, so that only the child holds them.
}

Process::~Process() {
    // A child still running is left running; only our handle to it goes.
    if (processHandle_ != -1) CloseHandle(handleOf(processHandle_));
}

bool Process::collectExit(bool block) {
    if (exitStatus_) return true;
    const HANDLE child = handleOf(processHandle_);
    if (!waitSignalled(child, block ? INFINITE : 0)) return false;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(child, &exitCode)) {
        throw IOFailure("Unable to read the exit code of child process: " + WindowsText::errorText(GetLastError()));
    }
    // Exit codes are unsigned 32-bit numbers; 2^31 and above read as negative.
    exitStatus_ = static_cast<std::int32_t>(exitCode);
    return true;
}

bool Process::writeInput(std::string_view text, std::chrono::steady_clock::time_point deadline) {
    if (!input_.isOpen()) throw IOFailure("Stream closed");
    const HANDLE pipe = handleOf(input_.handle());
    // Our end is overlapped: while a write waits for room in the pipe, we watch for the
    // child's end and the deadline at the same time.
    const OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (event.get() == nullptr) raiseInputFailure(GetLastError());
    const HANDLE waited[2] = {event.get(), handleOf(processHandle_)};
    std::size_t written = 0;
    while (written < text.size()) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, INT_MAX));
        if (!WriteFile(pipe, text.data() + written, chunk, nullptr, &overlapped)) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) raiseInputFailure(error);
        }
        // The block lives on this stack frame: a write given up must be over before it goes.
        const auto abandon = [&] {
            CancelIoEx(pipe, &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
        };
        bool ended = false;
        for (bool done = false; !done;) {
            // The write's event comes first: when both are signalled, the bytes went in before
            // we looked at the child.
            const DWORD result = WaitForMultipleObjects(2, waited, FALSE, waitMilliseconds(deadline));
            if (result == WAIT_OBJECT_0) {
                done = true;
            } else if (result == WAIT_OBJECT_0 + 1) {
                // Bytes still to write while the child has ended: it did not take its whole
                // input, however the race between its end and our write went.
                abandon();
                ended = true;
                done = true;
            } else if (result == WAIT_TIMEOUT) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    abandon();
                    return false;
                }
            } else {
                const DWORD error = GetLastError();
                abandon();
                raiseInputFailure(error);
            }
        }
        if (ended) {
            inputWrittenWhileRunning_ = false;
            break;
        }
        DWORD count = 0;
        if (!GetOverlappedResult(pipe, &overlapped, &count, FALSE)) raiseInputFailure(GetLastError());
        written += count;
    }
    input_.close();
    return true;
}

bool Process::inputLeftUnread() {
    DWORD unread = 0;
    if (!PeekNamedPipe(handleOf(inputReadEnd_.handle()), nullptr, 0, nullptr, &unread, nullptr)) {
        const DWORD error = GetLastError();
        // With our writing end closed, an empty pipe reads as broken: nothing was left unread.
        if (error == ERROR_BROKEN_PIPE) return false;
        throw IOFailure("Unable to look into the child's input: " + WindowsText::errorText(error));
    }
    return unread != 0;
}

std::optional<std::int32_t> Process::waitForExit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> guard(waitLock_);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!collectExit(false)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // INFINITE is a reserved value; longer limits are waited for in parts.
        const auto part = static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
        waitSignalled(handleOf(processHandle_), part);
    }
    return exitStatus_;
}

void Process::terminate() {
    std::lock_guard<std::mutex> guard(waitLock_);
    if (collectExit(false)) return;
    // Fails only for a child that is ending already; the wait below sees it end either way.
    TerminateProcess(handleOf(processHandle_), 1);
    collectExit(true);
}

}  // namespace rq7150::platform
