#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <boost/json.hpp>

#include "JsonLineLog.h"
#include "ServiceOptions.h"
#include "crypto/RSAPrivateKey.h"

namespace rq7150::service {

// The update service as the updater sees it: decrypts package requests with the service's
// private key, checks them, and answers with a package encrypted for the requesting client;
// records result reports. The faults of its options change what and how it answers.
class UpdateService {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    // Reads the private key and the programs; a failure when either cannot be read.
    explicit UpdateService(ServiceOptions options);

    // Registers both operations under /qvw/ on the server.
    void install(httplib::Server& server);

    // The answer to a package request's body, before the faults of timing and transport.
    Answer answerPackageRequest(const std::string& body) const;

    void recordReport(const std::string& body);

private:
    // Why the request is not one the updater would send, or the empty text when it is.
    static std::string findRequestProblem(const boost::json::object& request);
    std::string packageFor(const boost::json::object& request) const;
    void sendPackageAnswer(const Answer& answer, httplib::Response& response) const;

    ServiceOptions options_;
    RSAPrivateKey privateKey_;
    // Program name and Intel HEX text, in package order.
    std::vector<std::pair<std::string, std::string>> programs_;
    std::string payloadTemplate_;
    std::unique_ptr<JsonLineLog> reports_;
    std::unique_ptr<JsonLineLog> requests_;
    // The gzip-coded answers of --gzip-bomb and --report-bomb, made once.
    std::shared_ptr<const std::string> packageBomb_;
    std::shared_ptr<const std::string> reportBomb_;
};

}  // namespace rq7150::service
