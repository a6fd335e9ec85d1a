#include "UpdateService.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "CharsetEncoder.h"
#include "IntelHexProgram.h"
#include "common/IOFailure.h"
#include "common/InvalidInputFailure.h"
#include "common/RQ7150Constants.h"
#include "common/TextEdits.h"
#include "crypto/AsymmetricCipher.h"
#include "crypto/CryptoPacketConverter.h"
#include "crypto/RSAKeyPairGenerator.h"

namespace rq7150::service {

namespace {

const std::string packagePath = "/qvw/" + std::string(RQ7150Constants::getUpdatePackageOperation);
const std::string reportPath = "/qvw/" + std::string(RQ7150Constants::updateResultOperation);
constexpr std::size_t largestRequest = 1 << 20;

// Binary mode keeps line ends as they stand in the file. Only a failed opening throws; an empty
// file gives empty text.
std::string readTextFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw IOFailure("cannot read '" + file.string() + "'");
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Line breaks and spaces are dropped first, so a Base64 key wrapped over several lines reads as
// one run. Other characters, tabs included, stay in the text.
RSAPrivateKey readPrivateKey(const std::filesystem::path& file) {
    std::string text = readTextFile(file);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == ' '; }),
               text.end());
    return RSAKeyPairGenerator().getPrivateKeyFromBase64String(text);
}

std::vector<std::pair<std::string, std::string>> readPrograms(const ServiceOptions& options) {
    std::vector<std::pair<std::string, std::string>> programs;
    if (!options.programsDir) {
        // Numbers below 10 get a leading zero: 3 gives program03.hex and 12 gives program12.hex. A
        // count of zero leaves the list empty.
        for (int number = 0; number < options.programCount; ++number) {
            const std::string name = "program" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".hex";
            programs.emplace_back(name, IntelHexProgram::generate(number, options.programBytes));
        }
        return programs;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(*options.programsDir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Directory iteration has no set order, and this list becomes the package order, so the sort
    // makes it repeatable. Names compare as text: 10.hex comes before 2.hex.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) programs.emplace_back(file.filename().string(), readTextFile(file));
    return programs;
}

// A missing member and one of another type both read as empty text. Where the difference matters,
// the caller has to look first, as findRequestProblem does.
std::string memberText(const boost::json::object& object, std::string_view name) {
    const boost::json::value* value = object.if_contains(name);
    if (!value || !value->is_string()) return {};
    return std::string(value->as_string());
}

// The same text with its last character changed, for an echo that must not match.
std::string altered(std::string text) {
    if (text.empty()) return "0";
    // A 0 becomes 1 and anything else becomes 0, so the result differs at the same length: 1207
    // turns into 1200, and 1200 into 1201.
    text.back() = text.back() == '0' ? '1' : '0';
    return text;
}

// The value as it would stand between the quotes of a JSON string.
std::string jsonEscaped(const std::string& text) {
    const std::string quoted = boost::json::serialize(boost::json::string(text));
    return quoted.substr(1, quoted.size() - 2);
}

std::string gzipped(const std::string& text) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw IOFailure("cannot start gzip coding");
    }
    // The bound covers the worst case for this input, so a single deflate call with Z_FINISH can
    // take it whole. That is why anything but Z_STREAM_END counts as a failure below.
    std::string coded(deflateBound(&stream, text.size()) + 32, '\0');
    std::string input = text;
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(coded.data());
    stream.avail_out = static_cast<uInt>(coded.size());
    const int result = deflate(&stream, Z_FINISH);
    // Cuts off the unused tail of the buffer, which would otherwise follow the gzip data as zero
    // bytes.
    coded.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw IOFailure("gzip coding failed");
    return coded;
}

// gzip coding of mebibytes MiB of "A": about a thousandth of that on the wire. Made in
// pieces, so that the inflated text is never held whole.
std::string gzipBomb(int mebibytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw IOFailure("cannot start gzip coding");
    }
    std::string piece(std::size_t{1} << 20, 'A');
    std::string coded;
    std::string out(1 << 16, '\0');
    int result = Z_OK;
    for (int round = 0; round <= mebibytes && result != Z_STREAM_END; ++round) {
        const bool last = round == mebibytes;
        stream.next_in = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(piece.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            coded.append(out.data(), out.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (last && result == Z_OK));
    }
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw IOFailure("gzip coding failed");
    return coded;
}

// The body as it is, through a provider so that the server library neither codes it of its own
// accord nor holds it twice.
void sendUnchanged(std::shared_ptr<const std::string> body, const std::string& contentEncoding,
                   httplib::Response& response) {
    response.set_header("Content-Encoding", contentEncoding);
    const std::size_t size = body->size();
    response.set_content_provider(size, "text/plain",
                                  [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      sink.write(body->data() + offset, length);
                                      return true;
                                  });
}

}  // namespace

UpdateService::UpdateService(ServiceOptions options)
    : options_(std::move(options)), privateKey_(readPrivateKey(options_.keyFile)), programs_(readPrograms(options_)) {
    if (options_.payloadFile) payloadTemplate_ = readTextFile(*options_.payloadFile);
    if (options_.charset && !CharsetEncoder::fromUtf8("", *options_.charset)) {
        throw InvalidInputFailure("unknown character set '" + *options_.charset + "'");
    }
    if (options_.reportsFile) reports_ = std::make_unique<JsonLineLog>(*options_.reportsFile);
    if (options_.requestsFile) requests_ = std::make_unique<JsonLineLog>(*options_.requestsFile);
    if (options_.gzipBombMiB) packageBomb_ = std::make_shared<const std::string>(gzipBomb(*options_.gzipBombMiB));
    if (options_.reportBombMiB) reportBomb_ = std::make_shared<const std::string>(gzipBomb(*options_.reportBombMiB));
}

void UpdateService::install(httplib::Server& server) {
    server.set_payload_max_length(largestRequest);
    server.Post(packagePath, [this](const httplib::Request& request, httplib::Response& response) {
        if (options_.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
        if (packageBomb_) {
            response.status = 200;
            sendUnchanged(packageBomb_, "gzip", response);
            return;
        }
        sendPackageAnswer(answerPackageRequest(request.body), response);
    });
    server.Post(reportPath, [this](const httplib::Request& request, httplib::Response& response) {
        if (options_.reportDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.reportDelayMs));
        recordReport(request.body);
        response.status = 200;
        if (reportBomb_) sendUnchanged(reportBomb_, "gzip", response);
    });
}

UpdateService::Answer UpdateService::answerPackageRequest(const std::string& body) const {
    // Both fixed answers are chosen before the body is looked at, so such requests are neither
    // checked nor logged. A set status wins over a short body.
    if (options_.status) return {*options_.status, options_.statusBody};
    if (options_.shortBody) return {200, *options_.shortBody};

    boost::json::object request;
    try {
        const Bytes plain = AsymmetricCipher().decrypt(CryptoPacketConverter::convert(body), privateKey_);
        const std::string json(plain.begin(), plain.end());
        // Logged before parsing, so text that decrypts but is not valid JSON is still on record.
        if (requests_) requests_->append(json);
        boost::system::error_code error;
        boost::json::value parsed = boost::json::parse(json, error);
        if (error || !parsed.is_object()) return {400, "request is not a JSON object"};
        request = std::move(parsed.as_object());
    } catch (const std::exception& failure) {
        return {400, std::string("request does not decrypt: ") + failure.what()};
    }
    if (std::string problem = findRequestProblem(request); !problem.empty()) return {400, problem};

    try {
        // Relies on the members findRequestProblem has just confirmed. The key comes from the
        // request itself, so one that cannot be used is answered with 400 instead of throwing into
        // the server.
        const std::string package = packageFor(request);
        const CryptoPacket packet =
            AsymmetricCipher().encrypt(Bytes(package.begin(), package.end()), memberText(request, "clientPublicKey"));
        return {200, CryptoPacketConverter::convert(packet)};
    } catch (const std::exception& failure) {
        return {400, std::string("clientPublicKey is not usable: ") + failure.what()};
    }
}

// Stores the body as received, neither decrypted nor parsed. Without a reports file it is dropped,
// and the sender still gets 200.
void UpdateService::recordReport(const std::string& body) {
    if (reports_) reports_->append(body);
}

std::string UpdateService::findRequestProblem(const boost::json::object& request) {
    static const std::vector<std::string_view> members = {"clientPublicKey", "moduleSerialNum", "requestedFirmwareRev",
                                                          "writeRecord",     "timestamp",       "eyeCatcher",
                                                          "updaterCodeRev"};
    for (const std::string_view name : members) {
        const boost::json::value* value = request.if_contains(name);
        if (!value || !value->is_string()) return std::string(name) + " is missing or not a string";
    }
    if (request.size() != members.size()) return "request has members beyond the seven of a package request";
    const std::string serial = memberText(request, "moduleSerialNum");
    if (serial.size() != RQ7150Constants::serialNumberLength ||
        !serial.starts_with(RQ7150Constants::serialNumberPrefix)) {
        return "moduleSerialNum is not 0X and 8 characters";
    }
    const std::string writeRecord = memberText(request, "writeRecord");
    if (writeRecord != "true" && writeRecord != "false") return "writeRecord is neither true nor false";
    const std::string timestamp = memberText(request, "timestamp");
    if (timestamp.empty() ||
        !std::all_of(timestamp.begin(), timestamp.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (timestamp.size() > 1 && timestamp.front() == '0')) {
        return "timestamp is not decimal digits";
    }
    if (memberText(request, "eyeCatcher") != RQ7150Constants::requestMarker)
        return "eyeCatcher is not the request marker";
    if (memberText(request, "clientPublicKey").empty()) return "clientPublicKey is empty";
    return {};
}

std::string UpdateService::packageFor(const boost::json::object& request) const {
    const std::string marker = memberText(request, "eyeCatcher");
    const std::string serial = memberText(request, "moduleSerialNum");
    const std::string timestamp = memberText(request, "timestamp");
    // A template replaces the whole package, so the program list and the three wrong-echo options
    // have no effect on it. Values are escaped for a place between quotes, which the template has
    // to supply itself.
    if (options_.payloadFile) {
        std::string payload = payloadTemplate_;
        payload = replaceAll(std::move(payload), "{{eyeCatcher}}", jsonEscaped(marker));
        payload = replaceAll(std::move(payload), "{{moduleSerialNum}}", jsonEscaped(serial));
        payload = replaceAll(std::move(payload), "{{timestamp}}", jsonEscaped(timestamp));
        payload = replaceAll(std::move(payload), "{{firmwareRev}}", jsonEscaped(options_.firmwareRev));
        return payload;
    }
    boost::json::object package;
    package["eyeCatcher"] = options_.wrongMarker ? altered(marker) : marker;
    package["moduleSerialNum"] = options_.wrongSerial ? altered(serial) : serial;
    package["timestamp"] = options_.wrongTimestamp ? altered(timestamp) : timestamp;
    package["firmwareRev"] = options_.firmwareRev;
    // The order travels as an array of its own, because JSON gives the members of an object no
    // order that a reader may rely on.
    boost::json::array order;
    boost::json::object files;
    for (const auto& [name, text] : programs_) {
        order.emplace_back(name);
        files[name] = text;
    }
    package["pgmOrder"] = std::move(order);
    package["fileList"] = std::move(files);
    return boost::json::serialize(package);
}

void UpdateService::sendPackageAnswer(const Answer& answer, httplib::Response& response) const {
    response.status = answer.status;
    std::string contentType = "text/plain";
    std::string body = answer.body;
    if (options_.charset) {
        contentType += "; charset=" + *options_.charset;
        body = CharsetEncoder::fromUtf8(body, *options_.charset).value_or(body);
    }
    const int gzipLayers = options_.gzipLayers > 0 ? options_.gzipLayers : (options_.gzip ? 1 : 0);
    std::string contentEncoding;
    for (int layer = 0; layer < gzipLayers; ++layer) {
        body = gzipped(body);
        contentEncoding += layer == 0 ? "gzip" : ", gzip";
    }
    if (!contentEncoding.empty()) response.set_header("Content-Encoding", contentEncoding);
    if (answer.status != 200) {
        std::cerr << "package request answered with " << answer.status << ": " << answer.body << std::endl;
    }
    if (body.empty() && !options_.close) {
        // A provider of no bytes would be taken for a chunked answer that never ends.
        response.set_content(std::string(), contentType);
        return;
    }
    // Sent through a provider so that the server library neither codes the body of its own
    // accord nor hides a stall or a cut-off connection.
    const auto shared = std::make_shared<const std::string>(std::move(body));
    const bool close = options_.close;
    const int stallMs = options_.stallMs;
    response.set_content_provider(
        shared->size(), contentType,
        [shared, close, stallMs](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (close) return false;
            const std::size_t half = shared->size() / 2;
            if (stallMs > 0 && offset < half) {
                sink.write(shared->data() + offset, half - offset);
                std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
                return true;
            }
            sink.write(shared->data() + offset, length);
            return true;
        });
}

}  // namespace rq7150::service
