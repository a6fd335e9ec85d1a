#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rq7150 {

// One HTTP exchange on libcurl handles of its own, which live exactly as long as the exchange:
// nothing is pooled or reused from one request to the next. It collects the answer's body and
// watches the gaps between the arrivals of data.
class CurlTransfer {
public:
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // The easy handle, for the caller's options.
    CURL* easy() const noexcept { return easy_.get(); }

    void setHeaderLines(const std::vector<std::string>& headerLines);

    // The addresses that the host's name was looked up to: libcurl connects to them for that
    // host and port instead of looking the name up itself.
    void setHostAddresses(const std::string& host, const std::string& port, const std::vector<std::string>& addresses);

    // Runs the exchange to its end and returns libcurl's result; none when, once connected, no
    // data went out or came in for readLimit.
    std::optional<CURLcode> run(std::chrono::milliseconds readLimit);

    // The answer's body as it arrived, content coding undone.
    const std::string& body() const noexcept { return body_; }

private:
    using Clock = std::chrono::steady_clock;

    static std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeaderData(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                          curl_off_t uploaded);
    static int onConnected(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);

    void noteActivity() noexcept { lastActivity_ = Clock::now(); }

    struct EasyCleanup {
        void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
    };
    struct MultiCleanup {
        void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
    };
    struct ListCleanup {
        void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
    };

    static std::unique_ptr<curl_slist, ListCleanup> listOf(const std::vector<std::string>& lines);

    std::unique_ptr<CURLM, MultiCleanup> multi_;
    std::unique_ptr<CURL, EasyCleanup> easy_;
    std::unique_ptr<curl_slist, ListCleanup> headerLines_;
    std::unique_ptr<curl_slist, ListCleanup> hostAddresses_;
    bool attached_ = false;
    bool connected_ = false;
    curl_off_t bytesSeen_ = 0;
    Clock::time_point lastActivity_{};
    std::string body_;
};

}  // namespace rq7150
