#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpAnswer.h"

namespace rq7150 {

class TrustRoots;

// HTTP/1.1 client of the update-service protocol: POSTs a text body with the caller's header
// lines over plain HTTP or verified TLS (1.2 or later), never through a proxy, and hands back
// every status code with the body decoded to UTF-8. A request that gets no answer raises a
// RequestFailure whose cause is a TimeoutFailure, an UnknownHostFailure or an IOFailure.
class HttpClient {
public:
    struct Settings {
        // Covers connecting and the TLS handshake; the name is looked up before, by the system's
        // resolver with its own limits.
        std::chrono::milliseconds connectLimit{10000};
        // Longest wait for the next data of the answer, once the connection stands; a request
        // may set its own.
        std::chrono::milliseconds readLimit{60000};
        // The largest body kept, content coding undone; a longer answer is a request failure.
        // 64 MiB: about 350 times the largest package of real programs and 3 times one of 16
        // programs of 1 MiB, yet small enough that an answer which inflates without end cannot
        // exhaust the updater's memory.
        std::size_t largestBody = std::size_t{64} << 20;
        // For tests only, and never taken from the command line or the environment: a PEM file
        // whose certificates are trusted in place of the system's roots.
        std::optional<std::filesystem::path> testTrustRootsFile;
        // For tests only: the name lookup in place of the system resolver's.
        std::function<std::vector<std::string>(const std::string& hostName)> testNameLookup;
    };

    // What becomes of an answer's body.
    enum class AnswerBody {
        keep,  // decoded and handed back, within Settings::largestBody
        drop,  // read and dropped: the caller never looks at it
    };

    // Takes the trust roots that every request of this client is verified against, loading
    // them when no client has yet: an IOFailure when they cannot be loaded.
    HttpClient();
    explicit HttpClient(Settings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the POST and waits for the whole answer; readLimit, when given, replaces the
    // client's own read limit for this request.
    HttpAnswer post(const std::string& url, const std::vector<std::string>& headerLines, const std::string& body,
                    std::optional<std::chrono::milliseconds> readLimit, AnswerBody answerBody = AnswerBody::keep) const;

    // Builds a new client with the process-wide settings and installs it as the shared one in
    // place of the earlier one, which is released once no request uses it any more. When the
    // client cannot be built, a Failure "Failed initializing trust manager for client SSL."
    // with the reason as its cause, and the earlier client stays installed.
    static void installShared();
    // The same with other settings, for tests.
    static void installShared(const Settings& settings);

    // The shared client's post; an IllegalStateFailure before the first installShared.
    static HttpAnswer postShared(const std::string& url, const std::vector<std::string>& headerLines,
                                 const std::string& body, std::optional<std::chrono::milliseconds> readLimit,
                                 AnswerBody answerBody = AnswerBody::keep);

    // The client installed now, or none.
    static std::shared_ptr<const HttpClient> shared();

private:
    Settings settings_;
    std::shared_ptr<const TrustRoots> trustRoots_;
};

}  // namespace rq7150
