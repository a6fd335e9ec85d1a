/*
 * Finds the system's temporary directory and creates directories with an access list of their own.
 * Creation reads the user's SID from the process token, builds a one-entry list from it and passes
 * that to CreateDirectoryW, so the directory has its rights from the moment it exists. Windows
 * errors during creation become an IOFailure with path and system text, except a name already
 * taken, which returns false.
 */
#include "platform/TempDirectory.h"

#include <memory>
#include <vector>

#include <windows.h>

#include "common/IOFailure.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

// The error code comes in as an argument because building the message calls further API functions,
// which may overwrite the thread's last error.
[[noreturn]] void raiseDirectoryFailure(const std::filesystem::path& path, DWORD error) {
    throw IOFailure(WindowsText::toUtf8(path.native()) + ": " + WindowsText::errorText(error));
}

// The current user's SID, from the process token.
std::vector<unsigned char> currentUserSid(const std::filesystem::path& path) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) raiseDirectoryFailure(path, GetLastError());
    const std::unique_ptr<void, decltype(&CloseHandle)> tokenOwner(token, &CloseHandle);
    DWORD size = 0;
    // The first call has no buffer and is expected to fail; it only stores the needed size. The
    // SID inside the result points into that same buffer, so it is copied out before userInfo goes
    // away.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> userInfo(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, userInfo.data(), size, &size)) {
        raiseDirectoryFailure(path, GetLastError());
    }
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(userInfo.data())->User.Sid;
    const DWORD sidLength = GetLengthSid(sid);
    std::vector<unsigned char> copy(sidLength);
    if (!CopySid(sidLength, copy.data(), sid)) raiseDirectoryFailure(path, GetLastError());
    return copy;
}

}  // namespace

std::filesystem::path systemTempDirectory() {
    // GetTempPathW: TMP, TEMP, USERPROFILE or the Windows directory, ending in a backslash.
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    // When the buffer is too small the result is the needed size with the terminator; on success
    // it is the length without it. A result above the buffer size therefore means retry.
    if (length > buffer.size()) {
        buffer.resize(length);
        length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length > buffer.size()) return std::filesystem::path(L"C:\\Windows\\Temp");
    buffer.resize(length);
    // A root such as "C:\" has no relative path and keeps its backslash below, since "C:" alone
    // would mean the current directory of that drive.
    std::filesystem::path path(buffer);
    // "C:\Temp\" and "C:\Temp" name the same directory; without the backslash it reads better.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

bool createPrivateDirectory(const std::filesystem::path& path) {
    // Full control for the current user alone, inherited by everything created inside, and
    // none of the parent's entries: the equivalent of mode 0700.
    std::vector<unsigned char> sid = currentUserSid(path);
    // For a 28-byte SID this is 8 + 12 + 28 = 48 bytes. ACCESS_ALLOWED_ACE already holds the first
    // four bytes of the SID, so the sum is slightly more than the entry needs.
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid.data());
    std::vector<unsigned char> aclStorage(aclSize);
    const auto acl = reinterpret_cast<PACL>(aclStorage.data());
    // The descriptor stores a pointer to the list, not a copy, so aclStorage has to outlive the
    // CreateDirectoryW call.
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid.data()) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        raiseDirectoryFailure(path, GetLastError());
    }
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    raiseDirectoryFailure(path, error);
}

}  // namespace rq7150::platform
