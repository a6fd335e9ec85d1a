#pragma once

#include <optional>
#include <vector>

#include "common/Bytes.h"

namespace rq7150::platform {

// The trusted root certificates of a system that keeps them in a certificate store of its own.
class SystemRootCertificates {
public:
    // Windows: the DER encodings of the certificates in the local machine's and the user's ROOT
    // store that are valid now and may authenticate a TLS server; an IOFailure when the store
    // cannot be opened. POSIX: none, for the roots there are a file that the TLS library reads.
    static std::optional<std::vector<Bytes>> load();
};

}  // namespace rq7150::platform
