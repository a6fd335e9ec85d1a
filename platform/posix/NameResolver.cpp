#include "platform/NameResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/UnknownHostFailure.h"

namespace rq7150::platform {
namespace {

struct AddressListFree {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

std::string reasonOf(int error) {
    if (error == EAI_SYSTEM) return std::strerror(errno);
    return gai_strerror(error);
}

}  // namespace

std::vector<std::string> NameResolver::addressesOf(const std::string& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
    const std::unique_ptr<addrinfo, AddressListFree> list(found);
    if (error != 0) throw UnknownHostFailure("Could not resolve host: " + hostName + " (" + reasonOf(error) + ")");

    std::vector<std::string> addresses;
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (entry->ai_family == AF_INET) {
            address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        } else if (entry->ai_family == AF_INET6) {
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        }
        if (!address || !inet_ntop(entry->ai_family, address, text, sizeof text)) continue;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
    }
    if (addresses.empty()) throw UnknownHostFailure("Could not resolve host: " + hostName + " (no address)");
    return addresses;
}

}  // namespace rq7150::platform
