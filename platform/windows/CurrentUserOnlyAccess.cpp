#include "platform/windows/CurrentUserOnlyAccess.h"

#include <memory>
#include <string>

#include "common/IOFailure.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

[[noreturn]] void raiseAccessFailure(DWORD error) {
    throw IOFailure("Unable to build an access list for the current user: " + WindowsText::errorText(error));
}

}  // namespace

CurrentUserOnlyAccess::CurrentUserOnlyAccess(Contents contents) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) raiseAccessFailure(GetLastError());
    const std::unique_ptr<void, decltype(&CloseHandle)> tokenOwner(token, &CloseHandle);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    tokenUser_.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, tokenUser_.data(), size, &size)) {
        raiseAccessFailure(GetLastError());
    }
    const PSID owner = user();

    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(owner));
    const auto acl = reinterpret_cast<PACL>(acl_.data());
    const DWORD inheritance = contents == Contents::Covered ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    // Protected: no entry is inherited from a parent, so the one below is the whole list. The
    // owner is the user too (an elevated process would otherwise give the object to the
    // administrators' group).
    if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inheritance, FILE_ALL_ACCESS, owner) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descriptor_, owner, FALSE) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        raiseAccessFailure(GetLastError());
    }
    attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE};
}

PSID CurrentUserOnlyAccess::user() const noexcept {
    return reinterpret_cast<const TOKEN_USER*>(tokenUser_.data())->User.Sid;
}

}  // namespace rq7150::platform
