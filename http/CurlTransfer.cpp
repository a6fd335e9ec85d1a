#include "http/CurlTransfer.h"

#include <algorithm>
#include <cstdint>

#include "common/IOFailure.h"
#include "common/TextEdits.h"

namespace rq7150 {

namespace {

// curl_multi_poll's own wait is bounded so that a clock jump or a missed wake-up costs at most this.
constexpr std::chrono::milliseconds longestPoll{1000};

constexpr std::size_t mebibyte = std::size_t{1} << 20;

std::string sizeText(std::size_t bytes) {
    if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string joined(const std::vector<std::string>& codings) {
    std::string text;
    for (const std::string& coding : codings) text += (text.empty() ? "" : ", ") + coding;
    return text;
}

}  // namespace

CurlTransfer::CurlTransfer(std::optional<std::size_t> bodyLimit)
    : multi_(curl_multi_init()), easy_(curl_easy_init()), bodyLimit_(bodyLimit) {
    if (!multi_ || !easy_) throw IOFailure("Could not create an HTTP transfer.");
    curl_easy_setopt(easy(), CURLOPT_WRITEFUNCTION, &CurlTransfer::onBodyData);
    curl_easy_setopt(easy(), CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy(), CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeaderData);
    curl_easy_setopt(easy(), CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy(), CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    curl_easy_setopt(easy(), CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy(), CURLOPT_PREREQFUNCTION, &CurlTransfer::onConnected);
    curl_easy_setopt(easy(), CURLOPT_PREREQDATA, this);
    // gzip is offered either way; a body that nobody reads is not worth inflating.
    curl_easy_setopt(easy(), CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(easy(), CURLOPT_HTTP_CONTENT_DECODING, bodyLimit_ ? 1L : 0L);
}

CurlTransfer::~CurlTransfer() {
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

std::optional<CURLcode> CurlTransfer::run(std::chrono::milliseconds readLimit) {
    const CURLMcode added = curl_multi_add_handle(multi_.get(), easy());
    if (added != CURLM_OK)
        throw IOFailure(std::string("Could not start the HTTP transfer: ") + curl_multi_strerror(added));
    attached_ = true;

    for (;;) {
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi_.get(), &running);
        if (performed != CURLM_OK)
            throw IOFailure(std::string("HTTP transfer failed: ") + curl_multi_strerror(performed));
        if (running == 0) break;

        // Before the connection stands, libcurl's connect limit is the one that counts.
        std::chrono::milliseconds wait = longestPoll;
        if (connected_) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_);
            if (idle >= readLimit) return std::nullopt;
            // Rounded up by one so that the poll never wakes just short of the limit and spins.
            wait = std::min(wait, readLimit - idle + std::chrono::milliseconds(1));
        }
        const CURLMcode polled = curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        if (polled != CURLM_OK) throw IOFailure(std::string("HTTP transfer failed: ") + curl_multi_strerror(polled));
    }
    // A callback that refused the answer made libcurl end with a write error; its reason is the failure.
    if (refusal_) std::rethrow_exception(refusal_);

    int pending = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy()) return message->data.result;
    }
    throw IOFailure("HTTP transfer ended without a result.");
}

void CurlTransfer::refuse(const std::string& reason) noexcept {
    try {
        refusal_ = std::make_exception_ptr(IOFailure(reason));
    } catch (...) {
        refusal_ = std::current_exception();
    }
}

bool CurlTransfer::acceptHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // The status line of another answer, after an interim one: its codings start afresh.
        contentCodings_.clear();
        return true;
    }
    // Trailers come after the body; they do not change how it was coded.
    if (bodyStarted_ || !bodyLimit_) return true;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || asciiLowerCase(trimHttpSpace(line.substr(0, colon))) != "content-encoding") {
        return true;
    }
    std::string_view codings = line.substr(colon + 1);
    while (!codings.empty()) {
        const std::size_t comma = codings.find(',');
        const std::string_view coding = trimHttpSpace(codings.substr(0, comma));
        if (!coding.empty()) contentCodings_.push_back(asciiLowerCase(coding));
        codings = comma == std::string_view::npos ? std::string_view() : codings.substr(comma + 1);
    }
    // One layer of gzip is all that is undone: a stack of layers multiplies what a small answer
    // inflates to, and other codings are not expected of the service.
    const bool oneGzipLayer =
        contentCodings_.size() == 1 && (contentCodings_[0] == "gzip" || contentCodings_[0] == "x-gzip");
    if (contentCodings_.empty() || oneGzipLayer) return true;
    refuse("Unsupported content coding '" + joined(contentCodings_) + "': only a single gzip coding is accepted");
    return false;
}

bool CurlTransfer::keepBodyData(const char* data, std::size_t length) {
    const std::size_t limit = *bodyLimit_;
    if (!bodyStarted_) {
        bodyStarted_ = true;
        curl_off_t announced = -1;
        // Without a content coding the announced length is the body's: too long an answer fails
        // at once, and a fitting one is stored without being moved while it grows.
        if (contentCodings_.empty() &&
            curl_easy_getinfo(easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0) {
            if (static_cast<std::uint64_t>(announced) > limit) {
                refuse("Answer body exceeds its limit of " + sizeText(limit));
                return false;
            }
            body_.reserve(static_cast<std::size_t>(announced));
        }
    }
    if (length > limit - body_.size()) {
        refuse("Answer body exceeds its limit of " + sizeText(limit));
        return false;
    }
    const std::size_t needed = body_.size() + length;
    // Grown by doubling as a string would, but never beyond the limit.
    if (needed > body_.capacity()) body_.reserve(std::min(limit, std::max(needed, 2 * body_.capacity())));
    body_.append(data, length);
    return true;
}

std::size_t CurlTransfer::onBodyData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    transfer->noteActivity();
    const std::size_t length = size * count;
    if (!transfer->bodyLimit_) return length;
    try {
        // A short count makes libcurl end the transfer with a write error.
        return transfer->keepBodyData(data, length) ? length : 0;
    } catch (...) {
        transfer->refusal_ = std::current_exception();
        return 0;
    }
}

std::size_t CurlTransfer::onHeaderData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    transfer->noteActivity();
    const std::size_t length = size * count;
    try {
        return transfer->acceptHeaderLine(std::string_view(data, length)) ? length : 0;
    } catch (...) {
        transfer->refusal_ = std::current_exception();
        return 0;
    }
}

int CurlTransfer::onProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    // Raw bytes count as data even while a content decoder holds them back.
    const curl_off_t seen = downloaded + uploaded;
    if (seen != transfer->bytesSeen_) {
        transfer->bytesSeen_ = seen;
        transfer->noteActivity();
    }
    return 0;
}

int CurlTransfer::onConnected(void* self, char*, char*, int, int) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    transfer->connected_ = true;
    transfer->noteActivity();
    return CURL_PREREQFUNC_OK;
}

}  // namespace rq7150
