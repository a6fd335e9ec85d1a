#pragma once

#include <string>
#include <vector>

namespace rq7150::platform {

// Host names to addresses through the system's own resolver, with its own time limits and
// retries: the HTTP client looks names up before it connects, so that its connect limit
// covers connecting only and a name that does not resolve is told apart from a slow network.
class NameResolver {
public:
    // The host's addresses as numeric text (IPv6 without brackets), in the resolver's order and
    // without repeats. An UnknownHostFailure, naming the host and the resolver's reason, when
    // the lookup fails for whatever reason.
    static std::vector<std::string> addressesOf(const std::string& hostName);
};

}  // namespace rq7150::platform
