#include "update7150/CurlTransfer.h"

#include <algorithm>

#include "common/IOFailure.h"

namespace rq7150 {

namespace {

// curl_multi_poll's own wait is bounded so that a clock jump or a missed wake-up costs at most this.
constexpr std::chrono::milliseconds longestPoll{1000};

}  // namespace

CurlTransfer::CurlTransfer() : multi_(curl_multi_init()), easy_(curl_easy_init()) {
    if (!multi_ || !easy_) throw IOFailure("Could not create an HTTP transfer.");
    curl_easy_setopt(easy(), CURLOPT_WRITEFUNCTION, &CurlTransfer::onBodyData);
    curl_easy_setopt(easy(), CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy(), CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeaderData);
    curl_easy_setopt(easy(), CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy(), CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    curl_easy_setopt(easy(), CURLOPT_XFERINFODATA, this);
    // libcurl leaves the progress callback uncalled unless this option is switched off.
    curl_easy_setopt(easy(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy(), CURLOPT_PREREQFUNCTION, &CurlTransfer::onConnected);
    curl_easy_setopt(easy(), CURLOPT_PREREQDATA, this);
}

CurlTransfer::~CurlTransfer() {
    // The easy handle must leave the multi handle before either is freed, and the members are
    // freed only after this body.
    if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
}

std::unique_ptr<curl_slist, CurlTransfer::ListCleanup> CurlTransfer::listOf(const std::vector<std::string>& lines) {
    std::unique_ptr<curl_slist, ListCleanup> list;
    for (const std::string& line : lines) {
        curl_slist* extended = curl_slist_append(list.get(), line.c_str());
        if (!extended) throw IOFailure("Could not set up the HTTP request.");
        list.release();
        list.reset(extended);
    }
    return list;
}

void CurlTransfer::setHeaderLines(const std::vector<std::string>& headerLines) {
    std::unique_ptr<curl_slist, ListCleanup> list = listOf(headerLines);
    curl_easy_setopt(easy(), CURLOPT_HTTPHEADER, list.get());
    headerLines_ = std::move(list);
}

void CurlTransfer::setHostAddresses(const std::string& host, const std::string& port,
                                    const std::vector<std::string>& addresses) {
    std::string entry = host + ":" + port + ":";
    for (std::size_t index = 0; index < addresses.size(); ++index) {
        if (index > 0) entry += ',';
        const bool isIpv6 = addresses[index].find(':') != std::string::npos;
        entry += isIpv6 ? "[" + addresses[index] + "]" : addresses[index];
    }
    std::unique_ptr<curl_slist, ListCleanup> list = listOf({entry});
    curl_easy_setopt(easy(), CURLOPT_RESOLVE, list.get());
    hostAddresses_ = std::move(list);
}

// Returns libcurl's result, which may itself be an error, or none when the idle limit has passed.
// The handle stays attached afterwards, so a second call on the same object fails when adding it.
std::optional<CURLcode> CurlTransfer::run(std::chrono::milliseconds readLimit) {
    const CURLMcode added = curl_multi_add_handle(multi_.get(), easy());
    if (added != CURLM_OK) throw IOFailure(std::string("Could not start the HTTP transfer: ") + curl_multi_strerror(added));
    attached_ = true;

    for (;;) {
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi_.get(), &running);
        if (performed != CURLM_OK) throw IOFailure(std::string("HTTP transfer failed: ") + curl_multi_strerror(performed));
        if (running == 0) break;

        // Before the connection stands, libcurl's connect limit is the one that counts.
        std::chrono::milliseconds wait = longestPoll;
        // With a limit of 30000 ms and 29400 ms idle, the wait is the smaller of 1000 and 601 ms.
        // Any activity starts the count afresh.
        if (connected_) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_);
            if (idle >= readLimit) return std::nullopt;
            // Rounded up by one so that the poll never wakes just short of the limit and spins.
            wait = std::min(wait, readLimit - idle + std::chrono::milliseconds(1));
        }
        const CURLMcode polled = curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        if (polled != CURLM_OK) throw IOFailure(std::string("HTTP transfer failed: ") + curl_multi_strerror(polled));
    }

    int pending = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy()) return message->data.result;
    }
    throw IOFailure("HTTP transfer ended without a result.");
}

std::size_t CurlTransfer::onBodyData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    transfer->noteActivity();
    // An exception must not pass through libcurl's C code, so it is caught here.
    try {
        transfer->body_.append(data, size * count);
    } catch (...) {
        // A short count makes libcurl end the transfer with a write error.
        return 0;
    }
    return size * count;
}

std::size_t CurlTransfer::onHeaderData(char*, std::size_t size, std::size_t count, void* self) {
    static_cast<CurlTransfer*>(self)->noteActivity();
    return size * count;
}

int CurlTransfer::onProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    // Raw bytes count as data even while a content decoder holds them back.
    const curl_off_t seen = downloaded + uploaded;
    // The callback also comes when nothing has moved, so only a changed total counts as activity.
    if (seen != transfer->bytesSeen_) {
        transfer->bytesSeen_ = seen;
        transfer->noteActivity();
    }
    return 0;
}

// libcurl calls this once the connection is ready and before the request is sent. The idle time
// thus starts here, and time spent connecting is not counted in it.
int CurlTransfer::onConnected(void* self, char*, char*, int, int) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    transfer->connected_ = true;
    transfer->noteActivity();
    return CURL_PREREQFUNC_OK;
}

}  // namespace rq7150
