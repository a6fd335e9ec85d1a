#include "support/LocalHttpServer.h"

#include <chrono>
#include <stdexcept>

namespace rq7150::test {

LocalHttpServer::LocalHttpServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {}

LocalHttpServer::~LocalHttpServer() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

void LocalHttpServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("could not bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop that came before the listening loop began would be lost, and the join would hang.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LocalHttpServer::url(const std::string& path, const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace rq7150::test
