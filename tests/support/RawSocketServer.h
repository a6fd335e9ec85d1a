#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace rq7150::test {

// A loopback TCP server that answers with whatever bytes a test scripts, for answers that a
// well-behaved HTTP server library would never give (stalls, cut-off bodies, broken codings).
// Connections are served one after the other on a thread of its own.
class RawSocketServer {
public:
    class Connection {
    public:
        explicit Connection(int socket, const RawSocketServer& server) : socket_(socket), server_(server) {}
        // Reads one request: the head up to the blank line and a body of its Content-Length.
        std::string readRequest();
        void send(const std::string& bytes);
        // Waits for the duration, or less when the server stops.
        void pause(std::chrono::milliseconds duration) const;

    private:
        int socket_;
        const RawSocketServer& server_;
    };

    using Handler = std::function<void(Connection&)>;

    explicit RawSocketServer(Handler handler);
    ~RawSocketServer();
    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;

    int port() const noexcept { return port_; }
    std::string url(const std::string& path = "/") const;
    int connectionCount() const noexcept { return connections_.load(); }

    // A loopback port on which nothing listens: this process holds it bound until it ends.
    static int closedPort();

    // A loopback listener whose queue of pending connections is full and never drained, so
    // that a new connection to it stays unanswered until the client gives up.
    class FullListener {
    public:
        FullListener();
        ~FullListener();
        FullListener(const FullListener&) = delete;
        FullListener& operator=(const FullListener&) = delete;
        std::string url(const std::string& path = "/") const;

    private:
        int port_ = 0;
        int listener_ = -1;
        int filler_ = -1;
    };

private:
    void serve();

    Handler handler_;
    // The port comes first: opening the listener fills it in.
    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace rq7150::test
