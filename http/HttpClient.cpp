#include "http/HttpClient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <mutex>

#include "common/Failure.h"
#include "common/IOFailure.h"
#include "common/IllegalStateFailure.h"
#include "common/RequestFailure.h"
#include "common/TextEdits.h"
#include "common/TimeoutFailure.h"
#include "common/UnknownHostFailure.h"
#include "http/CharsetDecoder.h"
#include "http/CurlTransfer.h"
#include "http/TrustRoots.h"
#include "platform/NameResolver.h"

namespace rq7150 {

namespace {

constexpr std::string_view defaultCharset = "UTF-8";

std::mutex& sharedClientLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const HttpClient>& sharedClientSlot() {
    static std::shared_ptr<const HttpClient> client;
    return client;
}

// The charset parameter of a Content-Type value, e.g. text/plain; charset="ISO-8859-1".
std::optional<std::string> charsetOf(std::string_view contentType) {
    std::size_t start = contentType.find(';');
    while (start != std::string_view::npos) {
        const std::size_t end = contentType.find(';', start + 1);
        const std::string_view parameter =
            contentType.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            asciiLowerCase(trimHttpSpace(parameter.substr(0, equals))) == "charset") {
            std::string_view value = trimHttpSpace(parameter.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // "charset=" with nothing after it names no character set.
            if (value.empty()) return std::nullopt;
            return std::string(value);
        }
        start = end;
    }
    return std::nullopt;
}

// libcurl reads "http:///qvw/x" as the host "qvw"; an address that names no host must fail as
// what it is, not as a name that does not resolve.
bool namesHost(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    std::string_view authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t userInfoEnd = authority.rfind('@');
    if (userInfoEnd != std::string_view::npos) authority.remove_prefix(userInfoEnd + 1);
    if (!authority.empty() && authority.front() == '[') return authority.size() > 2;
    return !authority.substr(0, authority.find(':')).empty();
}

std::exception_ptr transferFailure(CURLcode result, const char* errorText) {
    const std::string message = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(result));
    switch (result) {
        case CURLE_OPERATION_TIMEDOUT: return std::make_exception_ptr(TimeoutFailure(message));
        case CURLE_COULDNT_RESOLVE_HOST: return std::make_exception_ptr(UnknownHostFailure(message));
        default: return std::make_exception_ptr(IOFailure(message));
    }
}

[[noreturn]] void failRequest(const std::exception_ptr& cause) { throw RequestFailure(shortDescription(cause), cause); }

struct UrlFree {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlTextFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned int flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
    const std::unique_ptr<char, CurlTextFree> owned(text);
    return std::string(text);
}

// The host name of the request address and its port, when the name must be looked up before
// connecting; none for an address libcurl will refuse anyway, and for an IPv6 literal.
struct LookupTarget {
    std::string host;
    std::string port;
};

std::optional<LookupTarget> lookupTargetOf(const std::string& address) {
    const std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const std::optional<std::string> scheme = urlPart(url.get(), CURLUPART_SCHEME, 0);
    if (!scheme || (asciiLowerCase(*scheme) != "http" && asciiLowerCase(*scheme) != "https")) return std::nullopt;
    // libcurl connects to an international name by its ASCII form, so the addresses are given
    // for that form where libcurl can make it.
    std::optional<std::string> host = urlPart(url.get(), CURLUPART_HOST, CURLU_PUNYCODE);
    if (!host) host = urlPart(url.get(), CURLUPART_HOST, 0);
    const std::optional<std::string> port = urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || host->front() == '[' || !port) return std::nullopt;
    return LookupTarget{*host, *port};
}

// Every TLS connection of the client verifies the server against the client's own store of
// roots, shared rather than read and parsed again for each connection.
CURLcode useTrustRoots(CURL*, void* sslContext, void* trustRoots) {
    X509_STORE* store = static_cast<const TrustRoots*>(trustRoots)->store();
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
}

void configure(CURL* easy, const std::string& url, const std::string& body, std::chrono::milliseconds connectLimit,
               char* errorText, const TrustRoots& trustRoots) {
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit.count()));
    // Every other wait is the read limit's, which the transfer watches itself; a whole request
    // has no time limit.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Requests go straight to the service host, whatever the environment names as proxy.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The client's roots only: libcurl reads no CA file or directory of its own.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &useTrustRoots);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<TrustRoots*>(&trustRoots));
}

}  // namespace

HttpClient::HttpClient() : HttpClient(Settings{}) {}

HttpClient::HttpClient(Settings settings) : settings_(std::move(settings)) {
    // Reference counted by libcurl, and thread-safe in the versions that the build requires.
    const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        throw IllegalStateFailure(std::string("Could not initialise libcurl: ") + curl_easy_strerror(initialised));
    }
    try {
        const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
        if (!version || (version->features & CURL_VERSION_SSL) == 0) {
            throw IllegalStateFailure("libcurl was built without TLS support.");
        }
        // The trust roots reach each connection as an OpenSSL certificate store.
        if (!version->ssl_version || std::string_view(version->ssl_version).find("OpenSSL") == std::string_view::npos) {
            throw IllegalStateFailure("libcurl does not use OpenSSL for TLS.");
        }
        trustRoots_ = settings_.testTrustRootsFile
                          ? std::make_shared<const TrustRoots>(TrustRoots::fromPemFile(*settings_.testTrustRootsFile))
                          : TrustRoots::system();
    } catch (...) {
        curl_global_cleanup();
        throw;
    }
}

HttpClient::~HttpClient() {
    trustRoots_.reset();
    curl_global_cleanup();
}

HttpAnswer HttpClient::post(const std::string& url, const std::vector<std::string>& headerLines,
                            const std::string& body, std::optional<std::chrono::milliseconds> readLimit,
                            AnswerBody answerBody) const {
    try {
        // Each request has a transfer, and so a connection, of its own: there is no connection
        // pool, and hence no wait for a free pooled connection.
        if (!namesHost(url)) failRequest(std::make_exception_ptr(IOFailure("No host in the request address: " + url)));
        // The name is looked up before the transfer starts, so that the connect limit covers
        // connecting alone and a name that does not resolve fails as an unknown host.
        std::optional<std::vector<std::string>> addresses;
        const std::optional<LookupTarget> target = lookupTargetOf(url);
        if (target) {
            addresses = settings_.testNameLookup ? settings_.testNameLookup(target->host)
                                                 : platform::NameResolver::addressesOf(target->host);
        }
        // Declared before the transfer, which may still write into it while it is taken down.
        char errorText[CURL_ERROR_SIZE] = {};
        CurlTransfer transfer(answerBody == AnswerBody::keep ? std::optional<std::size_t>(settings_.largestBody)
                                                             : std::nullopt);
        configure(transfer.easy(), url, body, settings_.connectLimit, errorText, *trustRoots_);
        if (target) transfer.setHostAddresses(target->host, target->port, *addresses);
        std::vector<std::string> lines = headerLines;
        // An empty "Expect:" keeps libcurl from adding "Expect: 100-continue" to larger bodies.
        lines.emplace_back("Expect:");
        transfer.setHeaderLines(lines);

        const std::chrono::milliseconds limit = readLimit.value_or(settings_.readLimit);
        const std::optional<CURLcode> result = transfer.run(limit);
        if (!result) {
            failRequest(std::make_exception_ptr(
                TimeoutFailure("Read timed out: no data for " + std::to_string(limit.count()) + " ms")));
        }
        if (*result != CURLE_OK) failRequest(transferFailure(*result, errorText));

        long statusCode = 0;
        curl_easy_getinfo(transfer.easy(), CURLINFO_RESPONSE_CODE, &statusCode);
        if (answerBody == AnswerBody::drop) return HttpAnswer{static_cast<int>(statusCode), std::string()};
        char* contentType = nullptr;
        curl_easy_getinfo(transfer.easy(), CURLINFO_CONTENT_TYPE, &contentType);
        const std::string charset =
            (contentType ? charsetOf(contentType) : std::nullopt).value_or(std::string(defaultCharset));
        std::optional<std::string> text = CharsetDecoder::toUtf8(transfer.takeBody(), charset);
        if (!text) failRequest(std::make_exception_ptr(IOFailure("Unsupported character set: " + charset)));
        return HttpAnswer{static_cast<int>(statusCode), std::move(*text)};
    } catch (const RequestFailure&) {
        throw;
    } catch (...) {
        failRequest(std::current_exception());
    }
}

void HttpClient::installShared() { installShared(Settings{}); }

void HttpClient::installShared(const Settings& settings) {
    const std::lock_guard<std::mutex> hold(sharedClientLock());
    try {
        sharedClientSlot() = std::make_shared<const HttpClient>(settings);
    } catch (...) {
        throw Failure("Failed initializing trust manager for client SSL.", std::current_exception());
    }
}

std::shared_ptr<const HttpClient> HttpClient::shared() {
    const std::lock_guard<std::mutex> hold(sharedClientLock());
    return sharedClientSlot();
}

HttpAnswer HttpClient::postShared(const std::string& url, const std::vector<std::string>& headerLines,
                                  const std::string& body, std::optional<std::chrono::milliseconds> readLimit,
                                  AnswerBody answerBody) {
    const std::shared_ptr<const HttpClient> client = shared();
    if (!client) throw IllegalStateFailure("No HTTP client is installed.");
    return client->post(url, headerLines, body, readLimit, answerBody);
}

}  // namespace rq7150
