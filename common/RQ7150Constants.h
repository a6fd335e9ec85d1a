#pragma once

#include <string_view>

#include "BuildSettings.h"

namespace rq7150 {

// Facts about the device and its update service, shared by the updater and the project's tools.
struct RQ7150Constants {
    static constexpr std::string_view productId = "RQ7150";
    // Built-in HTTPS base address of the update service (build setting).
    static constexpr std::string_view serviceUrl = RQ7150_BUILD_SERVICE_URL;
    // Base64 of the DER SubjectPublicKeyInfo of the service's RSA-2048 public key (build setting).
    static constexpr std::string_view servicePublicKey = RQ7150_BUILD_SERVICE_PUBLIC_KEY;
    // The request marker, sent as eyeCatcher and required back unchanged (build setting).
    static constexpr std::string_view requestMarker = RQ7150_BUILD_REQUEST_MARKER;
    static constexpr int programCount = 16;
    static constexpr std::string_view serialNumberPrefix = "0X";
    static constexpr std::size_t serialNumberLength = 10;
    static constexpr std::string_view programmerFileName = "FXCoreCmdAsm.exe";
    static constexpr std::string_view hidLibraryFileName = "HidSharp.dll";
    static constexpr std::string_view getUpdatePackageOperation = "RQ7150GetUpdatePackage";
    static constexpr std::string_view updateResultOperation = "RQ7150UpdateResult";
};

}  // namespace rq7150
