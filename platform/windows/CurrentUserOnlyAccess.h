#pragma once

#include <vector>

#include <windows.h>

namespace rq7150::platform {

// Security attributes whose access list grants full access to the current user and to nobody
// else, for an object that no other user may open, owned by that user. Not inheritable by child
// processes.
class CurrentUserOnlyAccess {
public:
    // Whether what is created inside the object (a directory) takes the same single entry.
    enum class Contents { NotCovered, Covered };

    // Raises IOFailure when the process token or the access list cannot be read or built.
    explicit CurrentUserOnlyAccess(Contents contents = Contents::NotCovered);
    // The descriptor points into this object's own buffers.
    CurrentUserOnlyAccess(const CurrentUserOnlyAccess&) = delete;
    CurrentUserOnlyAccess& operator=(const CurrentUserOnlyAccess&) = delete;

    SECURITY_ATTRIBUTES* attributes() noexcept { return &attributes_; }
    // The current user's SID, valid as long as this object.
    PSID user() const noexcept;

private:
    std::vector<unsigned char> tokenUser_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace rq7150::platform
