#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace rq7150::test {

// An HTTP server library's server on a free loopback port, listening on a thread of its own
// while the object lives. The test sets the routes before calling start.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>());
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& server() { return *server_; }
    void start();
    int port() const noexcept { return port_; }
    std::string url(const std::string& path, const std::string& scheme = "http") const;

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace rq7150::test
