// rq7150-service: the local update service, for the simulated update and the tests.
#include <httplib.h>

#include <chrono>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ServiceOptions.h"
#include "UpdateService.h"
#include "common/Failure.h"

int main(int argc, char** argv) {
    using rq7150::service::ServiceOptions;
    try {
        const ServiceOptions options =
            ServiceOptions::parse(std::vector<std::string>(argv + 1, argv + argc), RQ7150_SERVICE_DEFAULT_KEY_FILE);
        if (options.help) {
            std::cout << ServiceOptions::helpText();
            return 0;
        }
        rq7150::service::UpdateService service(options);
        httplib::Server server;
        service.install(server);
        const char* const host = "127.0.0.1";
        const int port = options.port == 0 ? server.bind_to_any_port(host)
                                           : (server.bind_to_port(host, options.port) ? options.port : -1);
        if (port <= 0) {
            std::cerr << "rq7150-service: cannot listen on " << host << ":" << options.port << std::endl;
            return 1;
        }
        std::cout << "listening " << host << ":" << port << std::endl;
        if (options.untilStdinCloses) {
            std::thread([&server] {
                std::cin.ignore(std::numeric_limits<std::streamsize>::max());
                // stop() has no effect on a server that has not begun to listen yet.
                while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                server.stop();
            }).detach();
        }
        return server.listen_after_bind() ? 0 : 1;
    } catch (...) {
        std::cerr << "rq7150-service: " << rq7150::shortDescription(std::current_exception()) << std::endl;
        return 2;
    }
}
