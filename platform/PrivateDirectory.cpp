#include "platform/PrivateDirectory.h"

#include <utility>

namespace rq7150::platform {

// The handle's ownership, the same on every OS; what closing it means is the OS's own.

PrivateDirectory::PrivateDirectory(std::filesystem::path path, std::intptr_t handle) noexcept
    : path_(std::move(path)), handle_(handle) {}

PrivateDirectory::~PrivateDirectory() { close(); }

PrivateDirectory::PrivateDirectory(PrivateDirectory&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      heldFiles_(std::move(other.heldFiles_)) {}

PrivateDirectory& PrivateDirectory::operator=(PrivateDirectory&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
        heldFiles_ = std::move(other.heldFiles_);
    }
    return *this;
}

}  // namespace rq7150::platform
