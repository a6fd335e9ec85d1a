#pragma once

#include <vector>

#include <windows.h>

namespace rq7150::platform {

// Security attributes whose access list grants full access to the current user and to nobody
// else, for an object that no other user may open. Not inheritable by child processes.
class CurrentUserOnlyAccess {
public:
    // Raises IOFailure when the process token or the access list cannot be read or built.
    CurrentUserOnlyAccess();
    // The descriptor points into this object's own buffers.
    CurrentUserOnlyAccess(const CurrentUserOnlyAccess&) = delete;
    CurrentUserOnlyAccess& operator=(const CurrentUserOnlyAccess&) = delete;

    SECURITY_ATTRIBUTES* attributes() noexcept { return &attributes_; }

private:
    std::vector<unsigned char> tokenUser_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace rq7150::platform
