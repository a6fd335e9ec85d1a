#include "support/RawSocketServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace rq7150::test {

namespace {

int openListener(int& port, int backlog = 8) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) throw std::runtime_error("socket failed");
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        throw std::runtime_error("bind/listen failed");
    }
    port = ntohs(address.sin_port);
    return listener;
}

}  // namespace

std::string RawSocketServer::Connection::readRequest() {
    std::string request;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = std::string::npos;
    char buffer[4096];
    while (wanted == std::string::npos || request.size() < wanted) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0) break;
        const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
            std::size_t bodyLength = 0;
            const std::size_t field = request.find("Content-Length: ");
            if (field != std::string::npos && field < headEnd) bodyLength = std::stoul(request.substr(field + 16));
            wanted = headEnd + 4 + bodyLength;
        }
    }
    return request;
}

void RawSocketServer::Connection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) return;
        sent += static_cast<std::size_t>(written);
    }
}

void RawSocketServer::Connection::pause(std::chrono::milliseconds duration) const {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!server_.stopping_ && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

RawSocketServer::RawSocketServer(Handler handler) : handler_(std::move(handler)), listener_(openListener(port_)) {
    thread_ = std::thread([this] { serve(); });
}

RawSocketServer::~RawSocketServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::string RawSocketServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int RawSocketServer::closedPort() {
    // Bound for as long as the test process runs and never listening: a connection to it is
    // refused, and no other program can listen on the port (or a client connect from it to
    // itself) meanwhile, as it could on a port that was only free a moment ago.
    struct HeldPort {
        int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int port = 0;
        HeldPort() {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                if (socket >= 0) ::close(socket);
                throw std::runtime_error("could not hold a closed port");
            }
            port = ntohs(address.sin_port);
        }
        ~HeldPort() { ::close(socket); }
    };
    static const HeldPort held;
    return held.port;
}

RawSocketServer::FullListener::FullListener() : listener_(openListener(port_, 0)) {
    // A backlog of 0 still queues one connection; the filler takes that place.
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (filler_ >= 0) ::close(filler_);
        ::close(listener_);
        throw std::runtime_error("could not fill the listener's queue");
    }
}

RawSocketServer::FullListener::~FullListener() {
    ::close(filler_);
    ::close(listener_);
}

std::string RawSocketServer::FullListener::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RawSocketServer::serve() {
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0) continue;
        ++connections_;
        Connection connection(socket, *this);
        handler_(connection);
        ::close(socket);
    }
}

}  // namespace rq7150::test
