#include "platform/NameResolver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <memory>

#include "common/UnknownHostFailure.h"
#include "platform/windows/WindowsText.h"

namespace rq7150::platform {
namespace {

// Winsock for the span of one lookup; reference counted by the system, so it is independent of
// libcurl's own start-up.
class WinsockSession {
public:
    WinsockSession() {
        WSADATA data{};
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession() {
        if (started_) WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool started() const noexcept { return started_; }

private:
    bool started_ = false;
};

struct AddressListFree {
    void operator()(ADDRINFOW* list) const noexcept { FreeAddrInfoW(list); }
};

[[noreturn]] void raiseUnknownHost(const std::string& hostName, int error) {
    throw UnknownHostFailure("Could not resolve host: " + hostName + " (" +
                             WindowsText::errorText(static_cast<DWORD>(error)) + ")");
}

}  // namespace

std::vector<std::string> NameResolver::addressesOf(const std::string& hostName) {
    const WinsockSession winsock;
    if (!winsock.started()) raiseUnknownHost(hostName, WSAGetLastError());
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    const int error = GetAddrInfoW(WindowsText::toWide(hostName).c_str(), nullptr, &hints, &found);
    const std::unique_ptr<ADDRINFOW, AddressListFree> list(found);
    if (error != 0) raiseUnknownHost(hostName, error);

    std::vector<std::string> addresses;
    for (const ADDRINFOW* entry = list.get(); entry; entry = entry->ai_next) {
        wchar_t text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (entry->ai_family == AF_INET) {
            address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        } else if (entry->ai_family == AF_INET6) {
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        }
        if (!address || !InetNtopW(entry->ai_family, address, text, INET6_ADDRSTRLEN)) continue;
        std::string numeric = WindowsText::toUtf8(text);
        if (std::find(addresses.begin(), addresses.end(), numeric) == addresses.end())
            addresses.push_back(std::move(numeric));
    }
    if (addresses.empty()) throw UnknownHostFailure("Could not resolve host: " + hostName + " (no address)");
    return addresses;
}

}  // namespace rq7150::platform
