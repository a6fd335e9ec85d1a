#include "platform/Process.h"

#include <atomic>
#include <climits>
#include <string_view>
#include <utility>

#include <windows.h>

#include "common/IOFailure.h"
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

ChildPipe makeChildPipe(ChildSide side) {
    static std::atomic<unsigned long long> serial{0};
    const DWORD direction = side == ChildSide::Reads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND;
    const DWORD overlapped = side == ChildSide::Reads ? FILE_FLAG_OVERLAPPED : 0;
    for (int attempt = 0;; ++attempt) {
        const std::wstring name = L"\\\\.\\pipe\\rq7150-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++serial);
        // The first instance only, and one in all: nobody can have made the name ahead of us or
        // connect to it after us.
        OwnedHandle ourEnd(CreateNamedPipeW(name.c_str(), direction | overlapped | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                            1, 65536, 65536, 0, nullptr));
        if (ourEnd.get() == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if ((error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) && attempt < 16) continue;
            throw IOFailure("Unable to create pipe: " + WindowsText::errorText(error));
        }
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const DWORD access = side == ChildSide::Reads ? (GENERIC_READ | FILE_WRITE_ATTRIBUTES)
                                                      : (GENERIC_WRITE | FILE_READ_ATTRIBUTES);
        OwnedHandle childEnd(CreateFileW(name.c_str(), access, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
        if (childEnd.get() == INVALID_HANDLE_VALUE) {
            throw IOFailure("Unable to create pipe: " + WindowsText::errorText(GetLastError()));
        }
        return ChildPipe{std::move(ourEnd), std::move(childEnd)};
    }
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
        if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) throw IOFailure(WindowsText::errorText(GetLastError()));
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

    LPPROC_THREAD_ATTRIBUTE_LIST list() noexcept { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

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

}  // namespace

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& workingDirectory)
    : Process(program, arguments, workingDirectory, -1) {}

// The held directory cannot be moved or replaced while it is held, so its path is safe to use.
// A program named with neither a drive nor a root lies in it; one with a root alone (\dir\x.exe)
// stays on the current drive, as it would anywhere else.
Process::Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const PrivateDirectory& workingDirectory)
    : Process(program.has_root_path() ? program : workingDirectory.path() / program, arguments,
              workingDirectory.path(), workingDirectory.nativeHandle()) {}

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

std::int32_t Process::waitForExit() {
    std::lock_guard<std::mutex> guard(waitLock_);
    collectExit(true);
    return *exitStatus_;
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

}  // namespace rq7150::platform
