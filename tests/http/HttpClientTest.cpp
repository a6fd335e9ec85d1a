#include "http/HttpClient.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "common/Failure.h"
#include "common/IOFailure.h"
#include "common/RequestFailure.h"
#include "common/TimeoutFailure.h"
#include "common/UnknownHostFailure.h"
#include "support/LocalHttpServer.h"
#include "support/RawSocketServer.h"
#include "support/SelfSignedCertificate.h"

namespace rq7150 {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;
using test::RawSocketServer;

const std::vector<std::string> serviceHeaderLines = {"Content-Type: text/plain", "Accept: */*"};

HttpAnswer postTo(const std::string& url, std::optional<std::chrono::milliseconds> readLimit = std::nullopt,
                  const std::string& body = "request body") {
    return HttpClient().post(url, serviceHeaderLines, body, readLimit);
}

// The request failure that a post ends in; fails the test when it answers instead.
RequestFailure failureOf(const HttpClient& client, const std::string& url,
                         std::optional<std::chrono::milliseconds> readLimit = 300ms,
                         HttpClient::AnswerBody answerBody = HttpClient::AnswerBody::keep) {
    try {
        client.post(url, serviceHeaderLines, "request body", readLimit, answerBody);
    } catch (const RequestFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no request failure for " << url;
    // The callers read the message and the cause: a stand-in with both, so the failed test
    // goes on to report instead of crashing on what was never raised.
    return RequestFailure("no request failure", std::make_exception_ptr(IOFailure("no request failure")));
}

RequestFailure failureOf(const std::string& url, std::optional<std::chrono::milliseconds> readLimit = 300ms) {
    return failureOf(HttpClient(), url, readLimit);
}

// A file in the temporary directory that goes away with the test.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& content)
        : path_(std::filesystem::temp_directory_path() /
                ("rq7150-http-test-" + std::to_string(std::random_device()()))) {
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

enum class CauseKind { none, timeout, unknownHost, other };

CauseKind causeKindOf(const RequestFailure& failure) {
    if (!failure.cause()) return CauseKind::none;
    if (isKind<TimeoutFailure>(failure.cause())) return CauseKind::timeout;
    if (isKind<UnknownHostFailure>(failure.cause())) return CauseKind::unknownHost;
    EXPECT_TRUE(isKind<IOFailure>(failure.cause())) << shortDescription(failure.cause());
    return CauseKind::other;
}

std::string httpAnswer(const std::string& headLines, const std::string& body) {
    return "HTTP/1.1 200 OK\r\n" + headLines + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// U+FFFD as UTF-8, count times.
std::string replacements(std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += "\xEF\xBF\xBD";
    return text;
}

std::string chunkedAnswer(const std::string& headLines, const std::string& body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return "HTTP/1.1 200 OK\r\n" + headLines + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + size +
           "\r\n" + body + "\r\n0\r\n\r\n";
}

std::string gzipped(const std::string& text) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(HttpClientTest, SendsThePostWithExactlyTheCallersHeaderLines) {
    LocalHttpServer local;
    std::mutex lock;
    httplib::Request seen;
    local.server().Post("/qvw/RQ7150UpdateResult", [&](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard<std::mutex> hold(lock);
        seen = request;
        response.set_content("thanks", "text/plain");
    });
    local.start();
    // Large enough that libcurl would otherwise announce it with "Expect: 100-continue".
    const std::string body = "{\"status\":\"complete\",\"pad\":\"" + std::string(2 << 20, 'x') + "\"}";

    const HttpAnswer answer = postTo(local.url("/qvw/RQ7150UpdateResult"), std::nullopt, body);

    EXPECT_EQ(answer.statusCode, 200);
    EXPECT_EQ(answer.body, "thanks");
    const std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.version, "HTTP/1.1");
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.get_header_value("Content-Type"), "text/plain");
    EXPECT_EQ(seen.get_header_value("Accept"), "*/*");
    EXPECT_EQ(seen.get_header_value_count("Accept"), 1u);
    EXPECT_EQ(seen.get_header_value_count("Content-Type"), 1u);
    EXPECT_FALSE(seen.has_header("Expect"));
    EXPECT_FALSE(seen.has_header("Transfer-Encoding"));
    EXPECT_EQ(seen.get_header_value("Accept-Encoding"), "gzip");
}

TEST(HttpClientTest, HandsBackEveryStatusCodeWithItsBody) {
    struct Case {
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {204, ""}, {302, "moved"}, {404, "no such serial"}, {409, "conflict"}, {500, "broken"}};
    for (const Case& c : cases) {
        LocalHttpServer local;
        local.server().Post("/op", [&](const httplib::Request&, httplib::Response& response) {
            response.status = c.status;
            // A redirect is handed back, not followed.
            if (c.status == 302) response.set_header("Location", "/elsewhere");
            if (!c.body.empty()) response.set_content(c.body, "text/plain");
        });
        local.start();
        const HttpAnswer answer = postTo(local.url("/op"));
        EXPECT_EQ(answer.statusCode, c.status);
        EXPECT_EQ(answer.body, c.body) << c.status;
    }
}

TEST(HttpClientTest, DecodesTheBodyByTheCharsetOfItsContentType) {
    struct Case {
        std::string contentType;
        std::string sent;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"text/plain", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"text/plain; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"text/plain;CHARSET=\"iso-8859-1\"", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"text/plain; charset=windows-1252", "\x80 5", "\xE2\x82\xAC 5"},
        {"text/plain; charset=UTF-16BE", std::string("\0A\0B", 4), "AB"},
        // Malformed UTF-8 is read with replacement characters, as a text reader would.
        {"text/plain",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"text/plain; charset=utf-8", "cut\xC3", "cut\xEF\xBF\xBD"},
        // Beyond U+10FFFF, a 5-byte form and a surrogate: none of them is UTF-8.
        {"text/plain", "\xF4\x90\x80\x80", replacements(4)},
        {"text/plain; charset=UTF8", "\xF8\x88\x80\x80\x80", replacements(5)},
        {"text/plain; charset=UTF-8", "\xED\xA0\x80", replacements(3)},
        {"text/plain; charset=; format=flowed", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        RawSocketServer raw([&](RawSocketServer::Connection& connection) {
            connection.readRequest();
            connection.send(httpAnswer("Content-Type: " + c.contentType + "\r\n", c.sent));
        });
        EXPECT_EQ(postTo(raw.url()).body, c.expected) << c.contentType;
    }
}

TEST(HttpClientTest, AnUnknownCharsetIsARequestFailure) {
    for (const std::string charset : {"x-no-such-charset", "UTF-8//TRANSLIT", "../../etc/passwd"}) {
        RawSocketServer raw([&](RawSocketServer::Connection& connection) {
            connection.readRequest();
            connection.send(httpAnswer("Content-Type: text/plain; charset=" + charset + "\r\n", "text"));
        });
        const RequestFailure failure = failureOf(raw.url());
        EXPECT_EQ(causeKindOf(failure), CauseKind::other) << charset;
        EXPECT_NE(failure.message()->find(charset), std::string::npos) << *failure.message();
    }
}

TEST(HttpClientTest, UndoesAGzipContentCoding) {
    const std::string text = "gzip coded " + std::string(5000, 'z') + " end";
    RawSocketServer raw([&](RawSocketServer::Connection& connection) {
        const std::string request = connection.readRequest();
        EXPECT_NE(request.find("Accept-Encoding: gzip\r\n"), std::string::npos);
        connection.send(httpAnswer("Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Encoding: gzip\r\n",
                                   gzipped(text + "\xE9")));
    });
    EXPECT_EQ(postTo(raw.url()).body, text + "\xC3\xA9");
}

TEST(HttpClientTest, AnswerBodiesAreBoundedAndCodedOnceAtMost) {
    constexpr std::size_t limit = 64 << 10;
    const std::string atLimit(limit, 'b');
    const std::string overLimit = atLimit + "b";
    // Inflates to 128 times the limit: well past it, yet quick to make and to refuse.
    const std::string bomb = gzipped(std::string(limit * 128, 'A'));
    struct Case {
        std::string name;
        std::string answer;
        HttpClient::AnswerBody answerBody;
        std::optional<std::string> body;  // the body handed back, or none for a failure
        std::string failureText;          // part of the failure's message
    };
    using enum HttpClient::AnswerBody;
    const std::vector<Case> cases = {
        {"at the limit", httpAnswer("", atLimit), keep, atLimit, ""},
        {"gzip inflating to the limit", httpAnswer("Content-Encoding: gzip\r\n", gzipped(atLimit)), keep, atLimit, ""},
        {"x-gzip", httpAnswer("Content-Encoding: x-gzip\r\n", gzipped("named x-gzip")), keep, "named x-gzip", ""},
        {"announced past the limit", httpAnswer("", overLimit), keep, std::nullopt, "limit of 65536 bytes"},
        {"chunked past the limit", chunkedAnswer("", overLimit), keep, std::nullopt, "limit of 65536 bytes"},
        {"gzip bomb", httpAnswer("Content-Encoding: gzip\r\n", bomb), keep, std::nullopt, "limit of 65536 bytes"},
        {"stacked gzip", httpAnswer("Content-Encoding: gzip, gzip\r\n", gzipped(gzipped("twice"))), keep, std::nullopt,
         "content coding 'gzip, gzip'"},
        {"stacked over two lines",
         httpAnswer("Content-Encoding: gzip\r\nContent-Encoding: gzip\r\n", gzipped(gzipped("twice"))), keep,
         std::nullopt, "content coding 'gzip, gzip'"},
        {"deflate", httpAnswer("Content-Encoding: deflate\r\n", "x\x9C\x03\x00\x00\x00\x00\x01"), keep, std::nullopt,
         "content coding 'deflate'"},
        {"br", httpAnswer("Content-Encoding: br\r\n", "\x3B"), keep, std::nullopt, "content coding 'br'"},
        // A report's answer is read and dropped: neither stored nor inflated, whatever its size or coding.
        {"dropped bomb", httpAnswer("Content-Encoding: gzip, gzip\r\n", bomb + overLimit), drop, "", ""},
    };
    HttpClient::Settings settings;
    settings.largestBody = limit;
    const HttpClient client(settings);
    for (const Case& c : cases) {
        RawSocketServer raw([&](RawSocketServer::Connection& connection) {
            connection.readRequest();
            connection.send(c.answer);
        });
        if (c.body) {
            const HttpAnswer answer = client.post(raw.url(), serviceHeaderLines, "body", 5000ms, c.answerBody);
            EXPECT_EQ(answer.statusCode, 200) << c.name;
            EXPECT_TRUE(answer.body == *c.body) << c.name << ": " << answer.body.size() << " bytes";
            continue;
        }
        const RequestFailure failure = failureOf(client, raw.url(), 5000ms, c.answerBody);
        EXPECT_EQ(causeKindOf(failure), CauseKind::other) << c.name;
        EXPECT_NE(failure.message()->find(c.failureText), std::string::npos) << c.name << ": " << *failure.message();
    }
}

TEST(HttpClientTest, ReadsALargeAnswerWhole) {
    // Sixteen large programs make a package of this order; the test's time limit catches a slow read.
    std::string text(17 << 20, 'p');
    for (std::size_t position = 0; position < text.size(); position += 4099) text[position] = 'q';
    RawSocketServer raw([&](RawSocketServer::Connection& connection) {
        connection.readRequest();
        connection.send(httpAnswer("Content-Type: text/plain; charset=UTF-8\r\n", text));
    });
    const HttpAnswer answer = postTo(raw.url(), 5000ms);
    EXPECT_EQ(answer.body.size(), text.size());
    EXPECT_TRUE(answer.body == text);
}

TEST(HttpClientTest, BrokenAnswersEndInARequestFailure) {
    struct Case {
        std::string name;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"corrupt gzip", httpAnswer("Content-Encoding: gzip\r\n", "\x1F\x8B\x08garbage that does not inflate")},
        {"truncated body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."},
        {"not HTTP", "SSH-2.0-hello\r\n"},
        {"closed without answer", ""},
    };
    for (const Case& c : cases) {
        RawSocketServer raw([&](RawSocketServer::Connection& connection) {
            connection.readRequest();
            connection.send(c.answer);
        });
        const RequestFailure failure = failureOf(raw.url(), 5000ms);
        EXPECT_EQ(causeKindOf(failure), CauseKind::other) << c.name;
        EXPECT_EQ(failure.message(), shortDescription(failure.cause())) << c.name;
    }
}

TEST(HttpClientTest, AServerThatNeverAnswersTimesOutAfterTheReadLimit) {
    RawSocketServer raw([](RawSocketServer::Connection& connection) {
        connection.readRequest();
        connection.pause(10s);
    });
    const auto start = std::chrono::steady_clock::now();
    const RequestFailure failure = failureOf(raw.url(), 300ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(causeKindOf(failure), CauseKind::timeout);
    EXPECT_EQ(failure.message()->rfind("TimeoutFailure: ", 0), 0u) << *failure.message();
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 1000ms);
}

TEST(HttpClientTest, AConnectionThatIsNeverAcceptedTimesOutAfterTheConnectLimit) {
    const RawSocketServer::FullListener full;
    HttpClient::Settings settings;
    settings.connectLimit = 300ms;
    const auto start = std::chrono::steady_clock::now();
    try {
        HttpClient(settings).post(full.url(), serviceHeaderLines, "body", 5000ms);
        ADD_FAILURE() << "a connection that was never accepted gave an answer";
    } catch (const RequestFailure& failure) {
        EXPECT_EQ(causeKindOf(failure), CauseKind::timeout) << *failure.message();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // libcurl times the connect limit on a clock of its own, which may end it a moment early.
    EXPECT_GE(elapsed, 290ms);
    EXPECT_LT(elapsed, 3000ms);
}

TEST(HttpClientTest, TheReadLimitBoundsEachGapNotTheWholeAnswer) {
    // Ten pieces 150 ms apart: 1.5 s in all, no gap as long as the 400 ms read limit, and five
    // times the connect limit, which covers connecting alone.
    RawSocketServer steady([](RawSocketServer::Connection& connection) {
        connection.readRequest();
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");
        for (int piece = 0; piece < 10; ++piece) {
            connection.pause(150ms);
            connection.send("x");
        }
    });
    HttpClient::Settings settings;
    settings.connectLimit = 300ms;
    EXPECT_EQ(HttpClient(settings).post(steady.url(), serviceHeaderLines, "body", 400ms).body, "xxxxxxxxxx");

    RawSocketServer stalling([](RawSocketServer::Connection& connection) {
        connection.readRequest();
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf.");
        connection.pause(10s);
    });
    EXPECT_EQ(causeKindOf(failureOf(stalling.url(), 300ms)), CauseKind::timeout);
}

TEST(HttpClientTest, TellsTheKindsOfUnansweredRequestsApart) {
    const RequestFailure refused = failureOf("http://127.0.0.1:" + std::to_string(RawSocketServer::closedPort()) + "/");
    EXPECT_EQ(causeKindOf(refused), CauseKind::other);

    const auto start = std::chrono::steady_clock::now();
    const RequestFailure unknown = failureOf("http://updates.rq7150.invalid/qvw/RQ7150GetUpdatePackage");
    EXPECT_EQ(causeKindOf(unknown), CauseKind::unknownHost);
    EXPECT_NE(unknown.message()->find("UnknownHostFailure"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    const RequestFailure noHost = failureOf("http:///qvw/RQ7150GetUpdatePackage");
    EXPECT_EQ(causeKindOf(noHost), CauseKind::other);
    EXPECT_EQ(noHost.message(), shortDescription(noHost.cause()));

    EXPECT_EQ(causeKindOf(failureOf("ftp://127.0.0.1/qvw/")), CauseKind::other);
}

TEST(HttpClientTest, RefusesAServerWhoseCertificateNoTrustedRootSigned) {
    const test::SelfSignedCertificate certificate("localhost");
    LocalHttpServer local(std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.key()));
    std::atomic<int> requests{0};
    local.server().Post("/op", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content("should not be read", "text/plain");
    });
    local.start();

    for (const std::string host : {"localhost", "127.0.0.1"}) {
        const RequestFailure failure =
            failureOf("https://" + host + ":" + std::to_string(local.port()) + "/op", 5000ms);
        EXPECT_EQ(causeKindOf(failure), CauseKind::other) << host;
        EXPECT_NE(failure.message()->find("certificate"), std::string::npos) << *failure.message();
    }
    EXPECT_EQ(requests, 0);
}

TEST(HttpClientTest, ATrustedCertificateServesOnlyTheNameItHolds) {
    const test::SelfSignedCertificate certificate("localhost");
    const ScratchFile anchor(certificate.pem());
    LocalHttpServer local(std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.key()));
    std::atomic<int> requests{0};
    local.server().Post("/op", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content("over TLS", "text/plain");
    });
    local.start();
    HttpClient::Settings settings;
    settings.testTrustRootsFile = anchor.path();
    const HttpClient client(settings);
    const std::string port = std::to_string(local.port());

    EXPECT_EQ(client.post("https://localhost:" + port + "/op", serviceHeaderLines, "body", 5000ms).body, "over TLS");
    // The same trusted certificate, the same server, but an address that the certificate does not name.
    const RequestFailure failure = failureOf(client, "https://127.0.0.1:" + port + "/op", 5000ms);
    EXPECT_EQ(causeKindOf(failure), CauseKind::other);
    EXPECT_NE(failure.message()->find("127.0.0.1"), std::string::npos) << *failure.message();
    EXPECT_EQ(requests, 1);
}

TEST(HttpClientTest, TrustRootsThatCannotBeLoadedFailTheClientSetUp) {
    HttpClient::installShared();
    const std::shared_ptr<const HttpClient> before = HttpClient::shared();
    const ScratchFile notCertificates("this is not a certificate\n");
    HttpClient::Settings settings;
    settings.testTrustRootsFile = notCertificates.path();
    try {
        HttpClient::installShared(settings);
        ADD_FAILURE() << "unusable trust roots were accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.typeName(), "Failure");
        EXPECT_EQ(failure.message(), "Failed initializing trust manager for client SSL.");
        EXPECT_TRUE(isKind<IOFailure>(failure.cause())) << shortDescription(failure.cause());
    }
    EXPECT_EQ(HttpClient::shared(), before);
}

TEST(HttpClientTest, TheConnectLimitLeavesOutTheNameLookup) {
    RawSocketServer raw([](RawSocketServer::Connection& connection) {
        const std::string request = connection.readRequest();
        connection.send(
            httpAnswer("", request.find("\r\nHost: Service.Test:") != std::string::npos ? "found" : "no host"));
    });
    std::vector<std::string> looked;
    HttpClient::Settings settings;
    settings.connectLimit = 200ms;
    // A lookup slower than the connect limit, to an address only this lookup knows the name by.
    settings.testNameLookup = [&](const std::string& hostName) {
        looked.push_back(hostName);
        std::this_thread::sleep_for(500ms);
        return std::vector<std::string>{"127.0.0.1"};
    };
    const std::string url = "http://Service.Test:" + std::to_string(raw.port()) + "/qvw/RQ7150GetUpdatePackage";

    EXPECT_EQ(HttpClient(settings).post(url, serviceHeaderLines, "body", 5000ms).body, "found");
    EXPECT_EQ(looked, std::vector<std::string>{"Service.Test"});
}

TEST(HttpClientTest, IgnoresProxiesNamedByTheEnvironment) {
    RawSocketServer proxy([](RawSocketServer::Connection& connection) {
        connection.readRequest();
        connection.send(httpAnswer("", "from the proxy"));
    });
    RawSocketServer target([](RawSocketServer::Connection& connection) {
        connection.readRequest();
        connection.send(httpAnswer("", "from the service"));
    });
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::setenv(name, proxy.url().c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    const HttpAnswer answer = postTo(target.url());
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(name);

    EXPECT_EQ(answer.body, "from the service");
    EXPECT_EQ(proxy.connectionCount(), 0);
}

TEST(HttpClientTest, InstallSharedReplacesTheClientAndReleasesTheOldOne) {
    HttpClient::installShared();
    std::weak_ptr<const HttpClient> first = HttpClient::shared();
    HttpClient::installShared();
    const std::shared_ptr<const HttpClient> second = HttpClient::shared();

    ASSERT_TRUE(second);
    EXPECT_TRUE(first.expired());

    RawSocketServer raw([](RawSocketServer::Connection& connection) {
        connection.readRequest();
        connection.send(httpAnswer("", "shared"));
    });
    EXPECT_EQ(HttpClient::postShared(raw.url(), serviceHeaderLines, "body", std::nullopt).body, "shared");
}

}  // namespace
}  // namespace rq7150
