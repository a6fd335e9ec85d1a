#include "platform/PrivateDirectory.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>
// After windows.h, which it builds on.
#include <aclapi.h>

#include "common/IOFailure.h"
#include "platform/windows/CurrentUserOnlyAccess.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

[[noreturn]] void raiseFailure(const std::filesystem::path& path, DWORD error) {
    throw IOFailure(WindowsText::toUtf8(path.native()) + ": " + WindowsText::errorText(error));
}

HANDLE handleOf(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

struct HandleCloser {
    void operator()(void* handle) const noexcept { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// Opens the directory itself (not what a reparse point in its place leads to). Held with
// FILE_SHARE_READ alone: while the handle lives, nobody can open the directory for deleting or
// renaming it, which is what moving it aside takes. The handle reads (lists and traverses)
// because share modes bind only handles that read, write or delete. A child's working directory
// (traverse access) and the files inside still open.
HANDLE openDirectory(const std::filesystem::path& path, DWORD share) {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL, share,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

BY_HANDLE_FILE_INFORMATION identityOf(HANDLE handle, const std::filesystem::path& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) raiseFailure(path, GetLastError());
    return information;
}

bool isOwnedBy(HANDLE handle, PSID user, const std::filesystem::path& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                         nullptr, &descriptor);
    if (result != ERROR_SUCCESS) raiseFailure(path, result);
    const bool owned = owner != nullptr && EqualSid(owner, user);
    LocalFree(descriptor);
    return owned;
}

}  // namespace

void PrivateDirectory::close() noexcept {
    for (const std::intptr_t file : heldFiles_) CloseHandle(handleOf(file));
    heldFiles_.clear();
    if (handle_ != -1) CloseHandle(handleOf(handle_));
    handle_ = -1;
}

std::optional<PrivateDirectory> PrivateDirectory::create(const std::filesystem::path& path) {
    // Full control for the current user alone, inherited by everything created inside, and
    // none of the parent's entries: the equivalent of mode 0700. The user is made its owner too,
    // which is what tells this directory from one that another user might put in its place.
    CurrentUserOnlyAccess access(CurrentUserOnlyAccess::Contents::Covered);
    if (!CreateDirectoryW(path.c_str(), access.attributes())) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) return std::nullopt;
        raiseFailure(path, error);
    }
    const HANDLE handle = openDirectory(path, FILE_SHARE_READ);
    if (handle == INVALID_HANDLE_VALUE) raiseFailure(path, GetLastError());
    PrivateDirectory directory(path, reinterpret_cast<std::intptr_t>(handle));
    const BY_HANDLE_FILE_INFORMATION information = identityOf(handle, path);
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !isOwnedBy(handle, access.user(), path)) {
        throw IOFailure(WindowsText::toUtf8(path.native()) + ": not a directory of this user's alone");
    }
    return directory;
}

void PrivateDirectory::writeFile(std::string_view name, std::span<const std::uint8_t> content, FileAccess /*access*/) {
    // Windows runs a file by its name, not by a mode bit, and access comes from the directory's
    // inherited entries (the directory grants its owner alone), so both kinds of access are the
    // same file here.
    const std::filesystem::path path = path_ / WindowsText::toWide(name);
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) raiseFailure(path, GetLastError());
    DWORD writeError = ERROR_SUCCESS;
    std::size_t written = 0;
    while (written < content.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, INT_MAX));
        DWORD count = 0;
        if (!WriteFile(file, content.data() + written, chunk, &count, nullptr)) {
            writeError = GetLastError();
            break;
        }
        if (count == 0) {
            writeError = ERROR_WRITE_FAULT;
            break;
        }
        written += count;
    }
    const BOOL closed = CloseHandle(file);
    const DWORD closeError = closed ? ERROR_SUCCESS : GetLastError();
    if (writeError != ERROR_SUCCESS) raiseFailure(path, writeError);
    if (!closed) raiseFailure(path, closeError);
    // Held for reading, shared for reading alone: a program runs from it and a library loads
    // from it, but nobody writes, deletes or renames it while the object lives. Between the
    // close above and this open only the directory's owner could reach it.
    heldFiles_.reserve(heldFiles_.size() + 1);  // so that keeping the handle cannot fail
    const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) raiseFailure(path, GetLastError());
    heldFiles_.push_back(reinterpret_cast<std::intptr_t>(held));
}

void PrivateDirectory::checkUnchanged() const {
    const HANDLE handle = openDirectory(path_, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) raiseFailure(path_, GetLastError());
    const OwnedHandle named(handle);
    const BY_HANDLE_FILE_INFORMATION heldIdentity = identityOf(handleOf(handle_), path_);
    const BY_HANDLE_FILE_INFORMATION namedIdentity = identityOf(named.get(), path_);
    if (heldIdentity.dwVolumeSerialNumber != namedIdentity.dwVolumeSerialNumber ||
        heldIdentity.nFileIndexHigh != namedIdentity.nFileIndexHigh ||
        heldIdentity.nFileIndexLow != namedIdentity.nFileIndexLow) {
        throw IOFailure(WindowsText::toUtf8(path_.native()) + ": no longer the directory that was made there");
    }
}

}  // namespace rq7150::platform
