#include "platform/SystemRootCertificates.h"

namespace rq7150::platform {

std::optional<std::vector<Bytes>> SystemRootCertificates::load() { return std::nullopt; }

}  // namespace rq7150::platform
