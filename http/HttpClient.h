#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpAnswer.h"

namespace rq7150 {

// HTTP/1.1 client of the update-service protocol: POSTs a text body with the caller's header
// lines over plain HTTP or verified TLS (1.2 or later), never through a proxy, and hands back
// every status code with the body decoded to UTF-8. A request that gets no answer raises a
// RequestFailure whose cause is a TimeoutFailure, an UnknownHostFailure or an IOFailure.
class HttpClient {
public:
    struct Settings {
        std::chrono::milliseconds connectLimit{10000};
        // Longest wait for the next data of the answer, once the connection stands; a request
        // may set its own.
        std::chrono::milliseconds readLimit{60000};
    };

    HttpClient();
    explicit HttpClient(Settings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the POST and waits for the whole answer; readLimit, when given, replaces the
    // client's own read limit for this request.
    HttpAnswer post(const std::string& url, const std::vector<std::string>& headerLines, const std::string& body,
                    std::optional<std::chrono::milliseconds> readLimit) const;

    // Builds a new client with the process-wide settings and installs it as the shared one in
    // place of the earlier one, which is released once no request uses it any more.
    static void installShared();

    // The shared client's post; an IllegalStateFailure before the first installShared.
    static HttpAnswer postShared(const std::string& url, const std::vector<std::string>& headerLines,
                                 const std::string& body, std::optional<std::chrono::milliseconds> readLimit);

    // The client installed now, or none.
    static std::shared_ptr<const HttpClient> shared();

private:
    Settings settings_;
};

}  // namespace rq7150
