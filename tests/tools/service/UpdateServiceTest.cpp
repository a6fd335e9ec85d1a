#include "UpdateService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <boost/json.hpp>

#include "IntelHexProgram.h"
#include "common/RQ7150Constants.h"
#include "common/RequestFailure.h"
#include "common/TimeoutFailure.h"
#include "crypto/AsymmetricCipher.h"
#include "crypto/CryptoPacketConverter.h"
#include "crypto/RSAKeyPair.h"
#include "http/HttpClient.h"
#include "support/LocalHttpServer.h"

namespace rq7150 {
namespace {

using namespace std::chrono_literals;
using service::ServiceOptions;
using service::UpdateService;

const std::vector<std::string> serviceHeaderLines = {"Content-Type: text/plain", "Accept: */*"};

std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    std::string content = text.str();
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
    return content;
}

// A temporary file that goes away with the test.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {}
    ~ScratchFile() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A client of the service as the updater is one: its own key pair and a request made for it.
class ServiceClient {
public:
    ServiceClient() : keyPair_(RSAKeyPair::generate()) {
        request_ = {{"clientPublicKey", keyPair_.publicKey().toBase64()},
                    {"moduleSerialNum", "0X1234ABCD"},
                    {"requestedFirmwareRev", "latest"},
                    {"writeRecord", "true"},
                    {"timestamp", "1734800000123"},
                    {"eyeCatcher", std::string(RQ7150Constants::requestMarker)},
                    {"updaterCodeRev", "0.3"}};
    }

    boost::json::object& request() { return request_; }

    std::string encryptedRequest() const { return encryptedRequest(request_); }
    static std::string encryptedRequest(const boost::json::object& request) {
        return encrypt(boost::json::serialize(request));
    }

    static std::string encrypt(const std::string& text) {
        const std::string servicePublicKey = readFile(RQ7150_TEST_SERVICE_PUBLIC_KEY_FILE);
        return CryptoPacketConverter::convert(
            AsymmetricCipher().encrypt(Bytes(text.begin(), text.end()), servicePublicKey));
    }

    boost::json::object decryptPackage(const std::string& body) const {
        const Bytes plain = AsymmetricCipher().decrypt(CryptoPacketConverter::convert(body), keyPair_.privateKey());
        return boost::json::parse(std::string(plain.begin(), plain.end())).as_object();
    }

private:
    RSAKeyPair keyPair_;
    boost::json::object request_;
};

// The member as text; a marker text when it is missing or not a string.
std::string textOf(const boost::json::object& object, std::string_view name) {
    const boost::json::value* value = object.if_contains(name);
    return value && value->is_string() ? std::string(value->as_string()) : "<no string " + std::string(name) + ">";
}

ServiceOptions developmentOptions() {
    ServiceOptions options;
    options.keyFile = RQ7150_TEST_SERVICE_KEY_FILE;
    return options;
}

// The service on a loopback port of its own.
class RunningService {
public:
    explicit RunningService(const ServiceOptions& options) : service_(options) {
        service_.install(local_.server());
        local_.start();
    }
    std::string packageUrl() const { return local_.url("/qvw/RQ7150GetUpdatePackage"); }
    std::string reportUrl() const { return local_.url("/qvw/RQ7150UpdateResult"); }

private:
    UpdateService service_;
    test::LocalHttpServer local_;
};

HttpAnswer post(const std::string& url, const std::string& body,
                std::optional<std::chrono::milliseconds> readLimit = std::nullopt) {
    return HttpClient().post(url, serviceHeaderLines, body, readLimit);
}

TEST(UpdateServiceTest, AnswersARequestWithAPackageEncryptedForTheClient) {
    RunningService running(developmentOptions());
    ServiceClient client;

    const HttpAnswer answer = post(running.packageUrl(), client.encryptedRequest());

    ASSERT_EQ(answer.statusCode, 200) << answer.body;
    const boost::json::object package = client.decryptPackage(answer.body);
    EXPECT_EQ(textOf(package, "eyeCatcher"), RQ7150Constants::requestMarker);
    EXPECT_EQ(textOf(package, "moduleSerialNum"), "0X1234ABCD");
    EXPECT_EQ(textOf(package, "timestamp"), "1734800000123");
    EXPECT_EQ(textOf(package, "firmwareRev"), "1.0.0");
    const boost::json::array& order = package.at("pgmOrder").as_array();
    const boost::json::object& files = package.at("fileList").as_object();
    ASSERT_EQ(order.size(), 16u);
    for (std::size_t position = 0; position < order.size(); ++position) {
        const std::string name(order[position].as_string());
        ASSERT_TRUE(files.contains(name)) << name;
        EXPECT_EQ(textOf(files, name), service::IntelHexProgram::generate(static_cast<int>(position), 256));
    }
}

TEST(UpdateServiceTest, RejectsMalformedRequestsWith400AndKeepsServing) {
    RunningService running(developmentOptions());
    ServiceClient client;
    const std::vector<std::pair<std::string, std::string>> malformed = {
        {"not a packet", "this is not Base64!"},
        {"not JSON", ServiceClient::encrypt("{\"clientPublicKey\":")},
        {"not an object", ServiceClient::encrypt("[1,2]")},
    };
    for (const auto& [name, body] : malformed) EXPECT_EQ(post(running.packageUrl(), body).statusCode, 400) << name;

    const std::vector<std::pair<std::string, boost::json::value>> badMembers = {
        {"moduleSerialNum", "1234ABCD"},
        {"moduleSerialNum", 1234},
        {"writeRecord", "yes"},
        {"timestamp", "-17"},
        {"timestamp", "0123"},
        {"eyeCatcher", "another marker"},
        {"clientPublicKey", "bm90IGEga2V5"},
        {"extraMember", "x"},
    };
    for (const auto& [member, value] : badMembers) {
        boost::json::object spoiled = client.request();
        spoiled[member] = value;
        EXPECT_EQ(post(running.packageUrl(), ServiceClient::encryptedRequest(spoiled)).statusCode, 400) << member;
    }
    boost::json::object incomplete = client.request();
    incomplete.erase("updaterCodeRev");
    EXPECT_EQ(post(running.packageUrl(), ServiceClient::encryptedRequest(incomplete)).statusCode, 400);

    EXPECT_EQ(post(running.packageUrl(), client.encryptedRequest()).statusCode, 200);
}

TEST(UpdateServiceTest, ShowsTheFaultsItIsToldTo) {
    ServiceClient client;
    {
        ServiceOptions options = developmentOptions();
        options.status = 404;
        options.statusBody = "unknown serial";
        const UpdateService::Answer answer = UpdateService(options).answerPackageRequest(client.encryptedRequest());
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body, "unknown serial");
    }
    {
        ServiceOptions options = developmentOptions();
        options.wrongSerial = true;
        options.wrongTimestamp = true;
        const UpdateService::Answer answer = UpdateService(options).answerPackageRequest(client.encryptedRequest());
        const boost::json::object package = client.decryptPackage(answer.body);
        EXPECT_EQ(textOf(package, "eyeCatcher"), RQ7150Constants::requestMarker);
        EXPECT_NE(textOf(package, "moduleSerialNum"), "0X1234ABCD");
        EXPECT_NE(textOf(package, "timestamp"), "1734800000123");
    }
    {
        const ScratchFile payload("payload");
        std::ofstream(payload.path()) << R"({"eyeCatcher":"{{eyeCatcher}}","moduleSerialNum":"{{moduleSerialNum}}",)"
                                      << R"("timestamp":{{timestamp}},"pgmOrder":[]})";
        ServiceOptions options = developmentOptions();
        options.payloadFile = payload.path();
        const UpdateService::Answer answer = UpdateService(options).answerPackageRequest(client.encryptedRequest());
        const boost::json::object package = client.decryptPackage(answer.body);
        EXPECT_EQ(textOf(package, "moduleSerialNum"), "0X1234ABCD");
        EXPECT_EQ(package.at("timestamp").as_int64(), 1734800000123);
        EXPECT_TRUE(package.at("pgmOrder").as_array().empty());
    }
}

TEST(UpdateServiceTest, CodedAndCharsetAnswersComeBackAsTheSameText) {
    ServiceOptions options = developmentOptions();
    options.gzip = true;
    options.charset = "ISO-8859-1";
    options.status = 409;
    options.statusBody = "d\xC3\xA9j\xC3\xA0 vu";
    RunningService running(options);
    const HttpAnswer answer = post(running.packageUrl(), "anything");
    EXPECT_EQ(answer.statusCode, 409);
    EXPECT_EQ(answer.body, options.statusBody);
}

TEST(UpdateServiceTest, CodingFaultsComeAsTheyAreNamed) {
    ServiceOptions options = developmentOptions();
    options.gzipBombMiB = 2;
    options.reportBombMiB = 1;
    RunningService bombs(options);
    EXPECT_TRUE(post(bombs.packageUrl(), "anything").body == std::string(std::size_t{2} << 20, 'A'));
    EXPECT_TRUE(post(bombs.reportUrl(), "{}").body == std::string(std::size_t{1} << 20, 'A'));

    ServiceOptions layered = developmentOptions();
    layered.gzipLayers = 2;
    layered.status = 409;
    layered.statusBody = "twice";
    RunningService twice(layered);
    try {
        post(twice.packageUrl(), "anything");
        ADD_FAILURE() << "two layers of gzip were undone";
    } catch (const RequestFailure& failure) {
        EXPECT_NE(failure.message()->find("'gzip, gzip'"), std::string::npos) << *failure.message();
    }
}

TEST(UpdateServiceTest, TransportFaultsEndInRequestFailures) {
    ServiceClient client;
    ServiceOptions stalling = developmentOptions();
    stalling.stallMs = 800;
    RunningService stalled(stalling);
    try {
        post(stalled.packageUrl(), client.encryptedRequest(), 300ms);
        ADD_FAILURE() << "a stalled answer was read whole";
    } catch (const RequestFailure& failure) {
        EXPECT_TRUE(isKind<TimeoutFailure>(failure.cause())) << *failure.message();
    }

    ServiceOptions closing = developmentOptions();
    closing.close = true;
    RunningService closed(closing);
    try {
        post(closed.packageUrl(), client.encryptedRequest());
        ADD_FAILURE() << "a closed connection gave an answer";
    } catch (const RequestFailure& failure) {
        EXPECT_FALSE(isKind<TimeoutFailure>(failure.cause())) << *failure.message();
    }
}

TEST(UpdateServiceTest, RecordsEveryReportAsOneJsonLine) {
    const ScratchFile reports("reports");
    {
        ServiceOptions options = developmentOptions();
        options.reportsFile = reports.path();
        RunningService running(options);
        EXPECT_EQ(post(running.reportUrl(), "{\"product\":\"RQ7150\",\n \"sn\":null}").statusCode, 200);
        EXPECT_EQ(post(running.reportUrl(), "not json").statusCode, 200);
    }
    EXPECT_EQ(readFile(reports.path()), "{\"product\":\"RQ7150\",\"sn\":null}\n\"not json\"");
}

TEST(UpdateServiceTest, ParsesItsCommandLine) {
    const ServiceOptions options =
        ServiceOptions::parse({"--port", "8080", "--status", "500", "--status-body", "x", "--gzip", "--delay-ms", "20",
                               "--gzip-layers", "3", "--gzip-bomb", "1024", "--report-bomb", "5"},
                              "key.b64");
    EXPECT_EQ(options.gzipLayers, 3);
    EXPECT_EQ(options.gzipBombMiB, 1024);
    EXPECT_EQ(options.reportBombMiB, 5);
    EXPECT_EQ(options.port, 8080);
    EXPECT_EQ(options.status, 500);
    EXPECT_EQ(options.statusBody, "x");
    EXPECT_TRUE(options.gzip);
    EXPECT_EQ(options.delayMs, 20);
    EXPECT_EQ(options.keyFile, "key.b64");
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--port"}, {"--port", "70000"}, {"--status", "x"}, {"--nonsense"}, {"--gzip-bomb", "0"}}) {
        EXPECT_THROW(ServiceOptions::parse(bad, "key.b64"), Failure) << bad[0];
    }
}

}  // namespace
}  // namespace rq7150
