#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rq7150 {

// One HTTP exchange on libcurl handles of its own, which live exactly as long as the exchange:
// nothing is pooled or reused from one request to the next. It collects the answer's body, or
// reads and drops it, and watches the gaps between the arrivals of data.
class CurlTransfer {
public:
    // With a body limit, the answer's body is kept with its content coding undone, and an
    // answer whose body would grow beyond the limit, or whose content coding is anything but
    // one layer of gzip, ends the exchange as an IOFailure from run. Without one, the body is
    // read as it arrives, coding and all, and dropped.
    explicit CurlTransfer(std::optional<std::size_t> bodyLimit);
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

    // The answer's body as it arrived, content coding undone; empty when it was dropped.
    std::string takeBody() noexcept { return std::move(body_); }

private:
    using Clock = std::chrono::steady_clock;

    static std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeaderData(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                          curl_off_t uploaded);
    static int onConnected(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);

    void noteActivity() noexcept { lastActivity_ = Clock::now(); }
    // False, with the reason kept for run, when the header line ends the exchange.
    bool acceptHeaderLine(std::string_view line);
    // False, with the reason kept for run, when the data would take the body past its limit.
    bool keepBodyData(const char* data, std::size_t length);
    void refuse(const std::string& reason) noexcept;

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
    const std::optional<std::size_t> bodyLimit_;
    bool attached_ = false;
    bool connected_ = false;
    bool bodyStarted_ = false;
    curl_off_t bytesSeen_ = 0;
    Clock::time_point lastActivity_{};
    // The content codings of the answer being read, lower case, in the order they were applied.
    std::vector<std::string> contentCodings_;
    std::exception_ptr refusal_;
    std::string body_;
};

}  // namespace rq7150
