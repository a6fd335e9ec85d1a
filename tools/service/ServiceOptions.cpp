#include "ServiceOptions.h"

#include <charconv>
#include <functional>
#include <map>

#include "common/InvalidInputFailure.h"

namespace rq7150::service {

namespace {

// Accepts plain decimal text within the two limits, both included. from_chars skips no blanks and
// takes no plus sign, and the comparison of end refuses leftovers: "80x" stops after "80" and
// fails. Empty text and numbers too big for an int set error and get the same message.
int parseNumber(const std::string& option, const std::string& text, int lowest, int highest) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
        throw InvalidInputFailure(option + " needs a number from " + std::to_string(lowest) + " to " +
                                  std::to_string(highest) + ", not '" + text + "'");
    }
    return value;
}

}  // namespace

ServiceOptions ServiceOptions::parse(const std::vector<std::string>& args, std::filesystem::path defaultKeyFile) {
    ServiceOptions options;
    options.keyFile = std::move(defaultKeyFile);
    using Setter = std::function<void(const std::string&)>;
    const std::map<std::string, Setter> valued = {
        {"--port", [&](const std::string& v) { options.port = parseNumber("--port", v, 0, 65535); }},
        {"--key", [&](const std::string& v) { options.keyFile = v; }},
        {"--programs", [&](const std::string& v) { options.programsDir = v; }},
        {"--program-bytes",
         [&](const std::string& v) {
             options.programBytes = static_cast<std::size_t>(parseNumber("--program-bytes", v, 0, 16 * 1024 * 1024));
         }},
        {"--program-count",
         [&](const std::string& v) { options.programCount = parseNumber("--program-count", v, 0, 1000); }},
        {"--firmware-rev", [&](const std::string& v) { options.firmwareRev = v; }},
        {"--reports", [&](const std::string& v) { options.reportsFile = v; }},
        {"--requests", [&](const std::string& v) { options.requestsFile = v; }},
        {"--report-delay-ms",
         [&](const std::string& v) { options.reportDelayMs = parseNumber("--report-delay-ms", v, 0, 3600000); }},
        {"--status", [&](const std::string& v) { options.status = parseNumber("--status", v, 100, 599); }},
        {"--status-body", [&](const std::string& v) { options.statusBody = v; }},
        {"--short-body", [&](const std::string& v) { options.shortBody = v; }},
        {"--delay-ms", [&](const std::string& v) { options.delayMs = parseNumber("--delay-ms", v, 0, 3600000); }},
        {"--stall-ms", [&](const std::string& v) { options.stallMs = parseNumber("--stall-ms", v, 0, 3600000); }},
        {"--gzip-layers", [&](const std::string& v) { options.gzipLayers = parseNumber("--gzip-layers", v, 0, 8); }},
        {"--gzip-bomb", [&](const std::string& v) { options.gzipBombMiB = parseNumber("--gzip-bomb", v, 1, 4096); }},
        {"--report-bomb",
         [&](const std::string& v) { options.reportBombMiB = parseNumber("--report-bomb", v, 1, 4096); }},
        {"--charset", [&](const std::string& v) { options.charset = v; }},
        {"--payload", [&](const std::string& v) { options.payloadFile = v; }},
    };
    const std::map<std::string, bool*> flags = {
        {"--close", &options.close},
        {"--gzip", &options.gzip},
        {"--wrong-marker", &options.wrongMarker},
        {"--wrong-serial", &options.wrongSerial},
        {"--wrong-timestamp", &options.wrongTimestamp},
        {"--until-stdin-closes", &options.untilStdinCloses},
        {"--help", &options.help},
    };
    for (std::size_t index = 0; index < args.size(); ++index) {
        const std::string& name = args[index];
        if (const auto flag = flags.find(name); flag != flags.end()) {
            *flag->second = true;
        } else if (const auto setter = valued.find(name); setter != valued.end()) {
            if (index + 1 >= args.size()) throw InvalidInputFailure(name + " needs a value");
            setter->second(args[++index]);
        } else {
            throw InvalidInputFailure("unknown option '" + name + "' (see --help)");
        }
    }
    return options;
}

std::string ServiceOptions::helpText() {
    return R"(rq7150-service: local update service for development and tests.
Listens on 127.0.0.1 only and prints "listening 127.0.0.1:PORT" as its first line.

  --port N             port to listen on; 0 (default) picks a free one
  --key FILE           the service's private key, Base64 of PKCS #8 DER
                       (default: the development key of the source tree)
  --programs DIR       programs for the package: the files of DIR in name order,
                       each named by its file name (default: generated programs)
  --program-count N    number of generated programs (default 16)
  --program-bytes N    bytes of code in each generated program (default 256)
  --firmware-rev TEXT  firmwareRev of the package (default 1.0.0)
  --reports FILE       append every RQ7150UpdateResult report as one JSON line
  --requests FILE      append every decrypted package request as one JSON line
  --report-delay-ms N  hold each report N ms before recording and answering it
  --until-stdin-closes stop serving when standard input reaches its end

Faults of the package request (RQ7150GetUpdatePackage):
  --status N           answer with status N and the --status-body text (default empty)
  --status-body TEXT   body for --status
  --short-body TEXT    answer 200 with TEXT instead of a package
  --delay-ms N         wait N ms before answering
  --stall-ms N         send half the body, wait N ms, then send the rest
  --close              send the status line and headers, then close the connection
                       without the body
  --gzip               send the body gzip coded
  --gzip-layers N      send the body gzip coded N times over, Content-Encoding
                       naming every layer ("gzip, gzip" for 2)
  --gzip-bomb MIB      answer 200 with a gzip-coded body of about MIB KiB that
                       inflates to MIB MiB
  --charset NAME       name NAME in Content-Type and encode the body in it
  --payload FILE       encrypt the JSON text of FILE for the client instead of the
                       generated package; {{eyeCatcher}}, {{moduleSerialNum}},
                       {{timestamp}} and {{firmwareRev}} are replaced by the
                       request's values (and --firmware-rev)
  --wrong-marker       echo a different eyeCatcher in the generated package
  --wrong-serial       echo a different moduleSerialNum
  --wrong-timestamp    echo a different timestamp
  --help               this text

Faults of the report (RQ7150UpdateResult):
  --report-bomb MIB    record the report, then answer it as --gzip-bomb does

A malformed package request is answered with 400 and a line on standard error;
the service keeps serving. Stop it with Ctrl+C or a termination signal.
)";
}

}  // namespace rq7150::service
